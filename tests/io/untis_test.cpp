// Untis XML: lists read from the first element of each name only, ids and
// names from their alternatives, lessons with their first class, and the
// exact text of an export.
#include <gtest/gtest.h>

#include <string>

#include "core/io/untis.h"
#include "core/io/xml.h"

namespace vestrano::io {
namespace {

// Like the ITACA helper, this goes through the real XML reader before the Untis parser.
ImportedProblem read_untis(const std::string& xml) { return parse_untis_xml(read_xml_document(xml)); }

TEST(UntisReadTest, OnlyTheFirstListOfEachNameCounts) {
  ImportedProblem p = read_untis(
      "<untis><lehrer id='A'/><lehrer id='B'/>"
      "<klassen/><klassen><k id='late'/></klassen></untis>");
  EXPECT_EQ(p.grid_mode, "uniform");
  EXPECT_TRUE(p.days.empty() && p.template_slots.empty());
  // Teachers are the children of the list element. The first lehrer has none, its own id is not an
  // entry, and the second lehrer is not looked at.
  EXPECT_TRUE(p.teachers.empty());
  // An empty first list still counts as the list, so the class in the second klassen is not found.
  EXPECT_TRUE(p.groups.empty());
}

TEST(UntisReadTest, EntitiesFromTheirAlternatives) {
  ImportedProblem p = read_untis(
      "<untis_export><data>"
      "<lehrer>"
      "  <t id='' name='MUE'/>"
      "  <t kurz='MUE2'/>"
      "  <t id='X1' name='ignored' longname='' fullname='Ana Ruiz' nachname='Ruiz'/>"
      "  <t>  </t>"
      "  <t id='X2'>Text name</t>"
      "</lehrer>"
      "<klassen><k> 1A </k><k name='2B' longname='Segundo B'/></klassen>"
      "<raeume><r id='R1' features='' attribute='Labor'/><r id='R2' attribute='Labor; Beamer'/>"
      "<r id='R3' features='a,b'/></raeume>"
      "<faecher><f id='MA' longname='Mathematik'/></faecher>"
      "</data></untis_export>");
  // Five entries give four teachers, since the blank one has neither attribute nor text to make an
  // id from.
  ASSERT_EQ(p.teachers.size(), 4u);
  // An empty id is passed over in favour of name, unlike in an ITACA tramo, where an empty id
  // stands.
  EXPECT_EQ(p.teachers[0], (Teacher{"untis:MUE", "MUE", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(p.teachers[1], (Teacher{"untis:MUE2", "MUE2", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(p.teachers[2].id, "untis:X1");
  // The empty longname is skipped, and fullname comes before both nachname and the plain name.
  EXPECT_EQ(p.teachers[2].name, "Ana Ruiz");
  // The id comes from its attribute, while the element's text still serves as the name.
  EXPECT_EQ(p.teachers[3].name, "Text name");
  ASSERT_EQ(p.groups.size(), 2u);
  EXPECT_EQ(p.groups[0], (Group{"untis:1A", "1A", std::nullopt, std::nullopt}));
  EXPECT_EQ(p.groups[1], (Group{"untis:2B", "Segundo B", std::nullopt, std::nullopt}));
  ASSERT_EQ(p.rooms.size(), 3u);
  // An empty features attribute means no features and keeps attribute from being read. Only a
  // missing one, as in R2, falls back to it.
  EXPECT_EQ(p.rooms[0].features, std::vector<std::string>{});
  EXPECT_EQ(p.rooms[1].features, (std::vector<std::string>{"Labor", "Beamer"}));
  EXPECT_EQ(p.rooms[2].features, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(p.subjects.size(), 1u);
  EXPECT_EQ(p.subjects[0], (Subject{"untis:MA", "Mathematik", {}, std::nullopt}));
}

TEST(UntisReadTest, Lessons) {
  ImportedProblem p = read_untis(
      "<untis><unterricht>"
      "<u schoolclassids=',1A 1B' teacherids='MUE,SCH' subjectids=' MA' periods='abc' lessoncount='3'/>"
      "<u teacherids='MUE'/>"
      "<u schoolclassids='' classids='2C' periods='0' lessoncount='3'/>"
      "<u klassen=' , ' classids='x'/>"
      "<lesson klassen='3D' lehrerids='K' faecherids='F' wochenstunden='5'/>"
      "<u classids='4E' teacherids=' ,' hours='-9223372036854775809' wochenstunden='2'/>"
      "</unterricht></untis>");
  // Lessons are counted from 1 in warnings but from 0 in ids, so lesson #2 leaves the gap between
  // U0 and U2.
  EXPECT_EQ(p.warnings, std::vector<std::string>{"lección #2 sin clase, ignorada"});
  ASSERT_EQ(p.activities.size(), 5u);
  const auto& a = p.activities;
  // Lists are split at commas and spaces, and the first piece that is not empty counts: 1A, and
  // MUE without SCH. Periods cannot be read, so lessoncount gives the 3.
  EXPECT_EQ(a[0], (Activity{"untis:U0", "untis:1A", "untis:MA", "untis:MUE", 3, 1, {}, std::nullopt, 0}));
  // An empty class list falls through to classids. Periods of 0 can be read, so it decides and is
  // raised to 1; the lessoncount of 3 is not used.
  EXPECT_EQ(a[1], (Activity{"untis:U2", "untis:2C", std::nullopt, std::nullopt, 1, 1, {}, std::nullopt, 0}));
  // A list of nothing but separators counts as empty, so the next attribute supplies the class.
  EXPECT_EQ(a[2].group_id, "untis:x");
  EXPECT_EQ(a[2].hours_per_week, 1);
  // A lesson element is read like u, with the other attribute names standing in for the usual
  // ones.
  EXPECT_EQ(a[3], (Activity{"untis:U4", "untis:3D", "untis:F", "untis:K", 5, 1, {}, std::nullopt, 0}));
  EXPECT_EQ(a[4].teacher_id, std::nullopt);
  // The value in hours is one below the smallest 64-bit integer, so it cannot be read and
  // wochenstunden decides.
  EXPECT_EQ(a[4].hours_per_week, 2);
}

TEST(UntisWriteTest, EmptyFrame) {
  std::string text = write_untis_xml(ExportSetup{});
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<untis>\n  <unterricht_resolved>\n"
                  "  </unterricht_resolved>\n</untis>\n");
  // 71 bytes up to the opening list line and 34 for the two closing lines.
  EXPECT_EQ(text.size(), 71u + 34u);
}

TEST(UntisWriteTest, SessionLinesGolden) {
  ExportSetup s;
  s.template_slots = {{"s1", "1ª", 0, std::nullopt, std::nullopt, std::nullopt},
                      {"untis:s2", "2ª", 1, std::nullopt, std::nullopt, std::nullopt}};
  s.teachers = {{"untis:MUE", "Müller", {}, {}, {}}, {"t-local", "Local", {}, {}, {}}};
  // The local group's name contains quotes, but the export writes its id, so they do not appear in
  // the output.
  s.groups = {{"untis:1A", "1A", {}, {}}, {"g-local", "Local \"G\"", {}, {}}};
  s.subjects = {{"untis:MA", "MA", {}, {}}};
  s.rooms = {{"r-local", "Local", {}, {}, {}}};
  s.activities = {{"untis:U0", "untis:1A", "untis:MA", "untis:MUE", 3, 1, {}, {}, 0},
                  {"local", "g-local", "missing-subject", "t-local", 1, 1, {}, {}, 0},
                  {"no-group", std::nullopt, "untis:MA", "untis:MUE", 1, 1, {}, {}, 0}};
  s.sessions = {
      {"x1", "untis:U0", "mié", per_day_period_id("mié", "untis:s2"), "r-local", false, SessionSource::Solver,
       {"t-local", "untis:MUE", "t-local"}},
      {"x2", "local", "untis:mo", "untis:7", std::nullopt, false, SessionSource::Manual, {}},
      {"x3", "no-group", "mié", "s1", std::nullopt, false, SessionSource::Solver, {}},
  };
  // Three sessions give three lines. The first has one for MUE and one for t-local, each once
  // despite the repeats; the one without a group gives none. Unlike ITACA, ids made in the program
  // are written as they are, and a known prefix is removed even from a slot the setup does not
  // list, so untis:7 gives 7. A subject missing from the setup leaves fach empty.
  EXPECT_EQ(write_untis_xml(s),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<untis>\n"
            "  <unterricht_resolved>\n"
            "    <u klasse=\"1A\" lehrer=\"MUE\" fach=\"MA\" raum=\"r-local\" tag=\"mié\" stunde=\"s2\"/>\n"
            "    <u klasse=\"1A\" lehrer=\"t-local\" fach=\"MA\" raum=\"r-local\" tag=\"mié\" stunde=\"s2\"/>\n"
            "    <u klasse=\"g-local\" lehrer=\"t-local\" fach=\"\" raum=\"\" tag=\"mo\" stunde=\"7\"/>\n"
            "  </unterricht_resolved>\n"
            "</untis>\n");
}

}  // namespace
}  // namespace vestrano::io
