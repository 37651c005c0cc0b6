// ITACA timetable files: what a lenient read makes of tramos, entities and
// tasks, and the exact text of an export.
#include <gtest/gtest.h>

#include <string>

#include "core/io/itaca.h"
#include "core/io/xml.h"

namespace vestrano::io {
namespace {

// Goes through the real XML reader, so these tests cover reading and interpreting together.
ImportedProblem read_itaca(const std::string& xml) { return parse_itaca_xml(read_xml_document(xml)); }

// The five days do not come from the file, so even a bare root has them, in order from 0 to 4. The
// code X for Wednesday keeps it apart from M for Tuesday.
TEST(ItacaReadTest, OnlyARootGivesTheFiveDays) {
  ImportedProblem p = read_itaca("<ITACA_HORARIOS/>");
  EXPECT_EQ(p.grid_mode, "uniform");
  EXPECT_EQ(p.center_name, std::nullopt);
  ASSERT_EQ(p.days.size(), 5u);
  const char* codes[] = {"L", "M", "X", "J", "V"};
  const char* labels[] = {"Lunes", "Martes", "Miércoles", "Jueves", "Viernes"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(p.days[i], (Day{std::string("itaca:") + codes[i], codes[i], labels[i], static_cast<int64_t>(i), true}));
  }
  EXPECT_TRUE(p.template_slots.empty() && p.teachers.empty() && p.groups.empty() && p.rooms.empty() &&
              p.subjects.empty() && p.activities.empty() && p.warnings.empty());
}

TEST(ItacaReadTest, Tramos) {
  ImportedProblem p = read_itaca(
      "<itaca><horario>"
      "<tramo/>"
      "<tramo id='T2' orden='3' horainicio='08:00' horafin='08:55' tipo='recreo'/>"
      "<tramo codigo='C3' tipo='Pausa' nombre='Patio'/>"
      "<tramo id='' codigo='ignored' tipo='recreos' horainicio='8h'/>"
      "<tramo orden='x' tipo='r'/>"
      "<tramo orden='9223372036854775807'/>"
      "</horario></itaca>");
  ASSERT_EQ(p.template_slots.size(), 6u);
  const auto& s = p.template_slots;
  // With no attributes, the place in the file supplies everything: the first tramo gets code 1,
  // label 1ª and position 0.
  EXPECT_EQ(s[0], (TemplateSlot{"itaca:1", "1ª", 0, std::nullopt, std::nullopt, std::nullopt}));
  // Orden is the position as it stands, and the label is one higher: 3 gives 4ª. The times become
  // 8 * 60 = 480 and 480 + 55 = 535.
  EXPECT_EQ(s[1], (TemplateSlot{"itaca:T2", "4ª", 3, 480, 535, PeriodKind::Break}));
  // Codigo serves when there is no id, a nombre replaces the ordinal label, and the position falls
  // back to the place in the file, 2.
  EXPECT_EQ(s[2], (TemplateSlot{"itaca:C3", "Patio", 2, std::nullopt, std::nullopt, PeriodKind::Break}));
  // An id that is present but empty wins over codigo and gives the empty id. The tipo has to match
  // a whole word, so recreos is no break, and 8h is left out as a time without failing the read.
  EXPECT_EQ(s[3], (TemplateSlot{"", "4ª", 3, std::nullopt, std::nullopt, std::nullopt}));
  // An orden that is no number is treated as missing, so the place in the file, 4, is used.
  EXPECT_EQ(s[4], (TemplateSlot{"itaca:5", "5ª", 4, std::nullopt, std::nullopt, PeriodKind::Break}));
  // The largest position still gets its label, without wrapping around.
  EXPECT_EQ(s[5].label, "9223372036854775808ª");
}

TEST(ItacaReadTest, EntitiesByCode) {
  ImportedProblem p = read_itaca(
      "<ns:ITACA xmlns:ns='x'><ns:CENTRO NOMBRE='IES Sorolla'/><centro nombre='second'/>"
      "<profesor codigo='' cod='P1'/>"
      "<profesor> P1 </profesor>"
      "<PROFESOR codigo='P2' nombre='' departamento=''/>"
      "<profesor cod='P3' nombre='Pilar' departamento='Ciencias'/>"
      "<grupo codigo=''/><grupo>1A</grupo><grupo cod='2B' nombre='2º B'/>"
      "<aula codigo='LAB' caracteristica='lab; proyector,,  '/><aula/>"
      "<materia codigo='FQ' caracteristicarequerida='lab'/><materia codigo='MAT' nombre='Matemáticas'/>"
      "</ns:ITACA>");
  // Namespace prefixes and letter case do not matter, in element names or in attribute names, and
  // the first centro wins.
  EXPECT_EQ(p.center_name, "IES Sorolla");
  // Four profesor elements give three teachers; the one without a code is left out with a warning.
  ASSERT_EQ(p.teachers.size(), 3u);
  EXPECT_EQ(p.teachers[0], (Teacher{"itaca:P1", "P1", std::nullopt, std::nullopt, std::nullopt}));
  // An empty nombre or departamento is kept as an empty text. Only a missing nombre falls back to
  // the code, and only a missing departamento gives no value.
  EXPECT_EQ(p.teachers[1], (Teacher{"itaca:P2", "", std::nullopt, std::string(""), std::nullopt}));
  EXPECT_EQ(p.teachers[2], (Teacher{"itaca:P3", "Pilar", std::nullopt, std::string("Ciencias"), std::nullopt}));
  // Only the teacher is reported; the grupo and the aula without a code are dropped silently.
  EXPECT_EQ(p.warnings, std::vector<std::string>{"profesor sin código, ignorado"});
  ASSERT_EQ(p.groups.size(), 2u);
  // The trimmed text of the element serves as its code when no attribute gives one.
  EXPECT_EQ(p.groups[0], (Group{"itaca:1A", "1A", std::nullopt, std::nullopt}));
  EXPECT_EQ(p.groups[1], (Group{"itaca:2B", "2º B", std::nullopt, std::nullopt}));
  ASSERT_EQ(p.rooms.size(), 1u);
  // Features are split at semicolons and commas, then trimmed, and empty pieces are dropped, so
  // three separators still give just two features.
  EXPECT_EQ(p.rooms[0], (Room{"itaca:LAB", "LAB", {"lab", "proyector"}, std::nullopt, std::nullopt}));
  ASSERT_EQ(p.subjects.size(), 2u);
  EXPECT_EQ(p.subjects[0], (Subject{"itaca:FQ", "FQ", {"lab"}, std::nullopt}));
  EXPECT_EQ(p.subjects[1], (Subject{"itaca:MAT", "Matemáticas", {}, std::nullopt}));
}

TEST(ItacaReadTest, TasksWarningsAndHours) {
  ImportedProblem p = read_itaca(
      "<itaca>"
      "<tarea grupo='1A' materia='FQ' profesor='P1' horas='4'/>"
      "<tarea grupo='1A' horas='0'/>"
      "<tarea materia='FQ'/>"
      "<tarea grupo='2B' materia='' profesor='' horas='-2'/>"
      "<tarea grupo='' horas='dos'/>"
      "<tarea grupo='2B' materia='M1' horas='dos'/>"
      "<tarea grupo='2B' materia='FQ' horas='9223372036854775808'/>"
      "<profesor/>"
      "<materia codigo='FQ' caracteristicarequerida='old'/>"
      "<materia codigo='FQ' caracteristicarequerida='lab;agua'/>"
      "</itaca>");
  // Teachers' warnings come first, whatever the order in the file.
  EXPECT_EQ(p.warnings, (std::vector<std::string>{"profesor sin código, ignorado", "tarea #3 sin grupo, ignorada",
                                                  "tarea #5 sin grupo, ignorada"}));
  // Seven tasks less the two without a group. Warnings count tasks from 1, ids from 0, and the ids
  // keep the gaps: TAREA3 follows TAREA1.
  ASSERT_EQ(p.activities.size(), 5u);
  const auto& a = p.activities;
  // The required features come from the subject, although the materia elements stand after the
  // tasks in the file. Of two with the same code the later one counts, so old is not among them.
  EXPECT_EQ(a[0], (Activity{"itaca:TAREA0", "itaca:1A", "itaca:FQ", "itaca:P1", 4, 1, {"lab", "agua"}, std::nullopt, 0}));
  // Hours below 1 are raised to 1, here from 0 and in the next activity from -2.
  EXPECT_EQ(a[1], (Activity{"itaca:TAREA1", "itaca:1A", std::nullopt, std::nullopt, 1, 1, {}, std::nullopt, 0}));
  // Present but empty references give the empty id.
  EXPECT_EQ(a[2], (Activity{"itaca:TAREA3", "itaca:2B", std::string(), std::string(), 1, 1, {}, std::nullopt, 0}));
  // A subject no materia element names still stands, with nothing required.
  EXPECT_EQ(a[3], (Activity{"itaca:TAREA5", "itaca:2B", "itaca:M1", std::nullopt, 1, 1, {}, std::nullopt, 0}));
  // The number is one more than the largest 64-bit integer, so it cannot be read and gives 1, as
  // the word dos does.
  EXPECT_EQ(a[4].hours_per_week, 1);
}

// Mixes ids with the itaca: prefix, which have a code to export, with ids made in the program,
// which have none. The activities vary one part at a time: a full one, a local group, a local
// teacher and no group.
ExportSetup itaca_setup() {
  ExportSetup s;
  s.template_slots = {{"itaca:1", "1ª", 0, 480, 535, std::nullopt}, {"itaca:2", "2ª", 1, 535, 590, std::nullopt}};
  s.teachers = {{"itaca:P1", "Pilar", {}, {}, {}}, {"itaca:P2", "Pau", {}, {}, {}}, {"t-local", "Local", {}, {}, {}}};
  s.groups = {{"itaca:1A", "1A", {}, {}}, {"g-local", "Local", {}, {}}};
  s.subjects = {{"itaca:FQ", "FQ", {}, {}}, {"itaca:A&B", "A&B", {}, {}}};
  s.rooms = {{"itaca:LAB", "LAB", {}, {}, {}}, {"r-local", "Local", {}, {}, {}}};
  s.activities = {{"itaca:TAREA0", "itaca:1A", "itaca:FQ", "itaca:P1", 3, 1, {}, {}, 0},
                  {"a-local-group", "g-local", "itaca:FQ", "itaca:P1", 1, 1, {}, {}, 0},
                  {"a-local-teacher", "itaca:1A", "itaca:A&B", "t-local", 1, 1, {}, {}, 0},
                  {"a-no-group", std::nullopt, "itaca:FQ", "itaca:P1", 1, 1, {}, {}, 0}};
  return s;
}

TEST(ItacaWriteTest, EmptyFrame) {
  std::string text = write_itaca_xml(ExportSetup{});
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ITACA_HORARIOS version=\"3.0\">\n  <HORARIO>\n"
            "  </HORARIO>\n</ITACA_HORARIOS>\n");
  // 82 bytes up to the opening HORARIO line and 31 from its closing one. The exchange test relies
  // on the same two numbers.
  EXPECT_EQ(text.size(), 82u + 31u);
}

TEST(ItacaWriteTest, SessionLinesGolden) {
  ExportSetup s = itaca_setup();
  s.sessions = {
      // Uniform cell on an imported day: slot code and day code come back.
      {"x1", "itaca:TAREA0", "itaca:L", per_day_period_id("itaca:L", "itaca:2"), "itaca:LAB", false,
       SessionSource::Solver, {"itaca:P2", "itaca:P2", "itaca:P1", "t-local"}},
      // A day and period made in the program stand as they are; a room of the
      // program has no code.
      {"x2", "itaca:TAREA0", "mon", "p-custom", "r-local", false, SessionSource::Solver, {}},
      {"x3", "a-local-group", "itaca:M", "itaca:1", std::nullopt, false, SessionSource::Solver, {}},
      {"x4", "a-local-teacher", "itaca:X", per_day_period_id("itaca:X", "itaca:1"), std::nullopt, false,
       SessionSource::Solver, {}},
      {"x5", "a-no-group", "itaca:J", "itaca:1", std::nullopt, false, SessionSource::Solver, {}},
      {"x6", "unknown", "itaca:J", "itaca:1", std::nullopt, false, SessionSource::Solver, {}},
  };
  // Six sessions give four lines. The first gives two: P1 as main teacher, then P2 once although
  // it is listed twice, while the repeated P1 and the uncoded t-local add none. A local main
  // teacher still gets a line, with profesor empty. A group without a code, no group or an unknown
  // activity drops the session.
  EXPECT_EQ(write_itaca_xml(s),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ITACA_HORARIOS version=\"3.0\">\n"
            "  <HORARIO>\n"
            "    <SESION grupo=\"1A\" materia=\"FQ\" profesor=\"P1\" dia=\"L\" tramo=\"2\" aula=\"LAB\"/>\n"
            "    <SESION grupo=\"1A\" materia=\"FQ\" profesor=\"P2\" dia=\"L\" tramo=\"2\" aula=\"LAB\"/>\n"
            "    <SESION grupo=\"1A\" materia=\"FQ\" profesor=\"P1\" dia=\"mon\" tramo=\"p-custom\" aula=\"\"/>\n"
            "    <SESION grupo=\"1A\" materia=\"A&amp;B\" profesor=\"\" dia=\"X\" tramo=\"1\" aula=\"\"/>\n"
            "  </HORARIO>\n"
            "</ITACA_HORARIOS>\n");
}

}  // namespace
}  // namespace vestrano::io
