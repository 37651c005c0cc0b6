// The platform exchange around the readers: detection, platform names, the
// one-transaction save with replace and merge, the refusal to replace a
// project with a file that holds no element, and exports that give back the
// codes an import read; the refusal of tramos with impossible times.
#include <gtest/gtest.h>

#include <string>

#include "core/db/project_file.h"
#include "core/io/exchange.h"
#include "core/repository/crud/crud.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::io {
namespace {

// Evaluates the expression once and prints its diagnostic on failure. ASSERT_TRUE leaves the
// enclosing function with a bare return, so the macro fits test bodies and void helpers, not
// functions that return a value. Commas in the argument must stand inside parentheses, or the
// preprocessor splits it.
#define ASSERT_OK(expr)                                                                      \
  do {                                                                                       \
    auto&& ok_result_ = (expr);                                                              \
    ASSERT_TRUE(ok_result_.has_value()) << #expr << ": " << ok_result_.error().diagnostic(); \
  } while (false)

// Uses EXPECT_TRUE because an ASSERT macro cannot stand in a function that returns a value. The
// connection is moved out, so the calling test owns it.
db::Connection memory_project() {
  auto conn = db::open_memory_project();
  EXPECT_TRUE(conn.has_value());
  return std::move(conn).value();
}

// Runs a query that yields one integer, not necessarily a count. A failed query records a test
// failure and gives -1, which no COUNT(*) can return, so the caller's comparison fails as well.
int64_t count(const db::Connection& conn, const std::string& sql) {
  auto n = conn.query_int(sql);
  EXPECT_TRUE(n.has_value()) << sql;
  return n ? *n : -1;
}

// Every row of the setup and portfolio tables and the project row, as text,
// to show that a refused or failed import changed nothing.
std::string dump(const db::Connection& conn, bool with_project_row = true) {
  std::string out;
  // Only the tables named here are compared, so a new setup or portfolio table has to be added for
  // the unchanged checks to cover it.
  for (const char* table : {"project", "day", "period", "slot_template", "teacher", "grp", "room", "subject",
                            "activity", "activity_order", "activity_support", "session_lock", "schedule",
                            "schedule_batch", "schedule_session"}) {
    // The project row can be left out for comparisons where the import may rightly touch it, as
    // when the same file is merged again.
    if (!with_project_row && std::string(table) == "project") continue;
    // Sorting by the first column keeps the text from depending on the order in which rows were
    // inserted.
    auto stmt = conn.prepare(std::string("SELECT * FROM ") + table + " ORDER BY 1");
    EXPECT_TRUE(stmt.has_value()) << table;
    if (!stmt) continue;
    out += std::string("## ") + table + "\n";
    while (true) {
      auto row = stmt->step();
      if (!row || !*row) break;
      db::Row r = stmt->row();
      // A cell is taken as text if it reads as text, else as an integer, else as -1. The bar after
      // each cell keeps neighbours apart: 1 and 23 give 1|23|, whereas 12 and 3 give 12|3|.
      for (int c = 0; c < r.column_count(); ++c) out += r.try_text(c).value_or(std::to_string(r.try_integer(c).value_or(-1))) + "|";
      out += "\n";
    }
  }
  return out;
}

// A small complete file: two timed tramos that touch at 08:55, an untimed break, two teachers, and
// one group, room, subject and task. The task names P01 alone, which leaves P02 free to be a
// support teacher in the round trip. Changing an element here also changes the expected counts and
// exports below.
constexpr const char* kItacaFile =
    "<?xml version='1.0' encoding='UTF-8'?>\n"
    "<ITACA_HORARIOS version='3.0'>\n"
    "  <CENTRO nombre='IES Joanot Martorell'/>\n"
    "  <TRAMOS><TRAMO codigo='1' horainicio='08:00' horafin='08:55'/>"
    "<TRAMO codigo='2' horainicio='08:55' horafin='09:50'/><TRAMO codigo='R' tipo='R' nombre='Patio'/></TRAMOS>\n"
    "  <PROFESOR codigo='P01' nombre='Pilar Soler' departamento='Física y Química'/>\n"
    "  <PROFESOR codigo='P02' nombre='Vicent Ferrer'/>\n"
    "  <GRUPO codigo='1ESOA' nombre='1º ESO A'/>\n"
    "  <AULA codigo='LAB1' nombre='Laboratorio' caracteristica='lab'/>\n"
    "  <MATERIA codigo='FQ' nombre='Física y Química' caracteristicarequerida='lab'/>\n"
    "  <TAREA grupo='1ESOA' materia='FQ' profesor='P01' horas='3'/>\n"
    "</ITACA_HORARIOS>\n";

TEST(PlatformTest, NamesAndOrder) {
  EXPECT_EQ(platform_from_name("ITACA"), Platform::Itaca);
  EXPECT_EQ(platform_from_name("Untis"), Platform::Untis);
  EXPECT_EQ(platform_from_name("untis"), Platform::Untis);
  // Case is ignored, but the whole name has to match: surrounding spaces, a version digit or a
  // shortened name give no platform.
  for (const char* bad : {" itaca", "itaca3", "untis ", "", "ITAC"}) EXPECT_EQ(platform_from_name(bad), std::nullopt) << bad;
  EXPECT_EQ(all_platforms(), (std::vector<Platform>{Platform::Itaca, Platform::Untis}));
  EXPECT_EQ(platform_key(Platform::Itaca), "itaca");
  EXPECT_EQ(platform_label(Platform::Untis), "Untis (XML)");
}

// The root name has to contain a platform name, not equal it, so untis_export passes. A namespace
// prefix does not matter, and a root holding both names counts as ITACA. A matching child does not
// help, and a text with two roots gives no platform.
TEST(PlatformTest, DetectionLooksAtTheRootNameOnly) {
  const struct {
    const char* text;
    std::optional<Platform> platform;
  } cases[] = {
      {"<untis_export/>", Platform::Untis},
      {"<itaca-untis/>", Platform::Itaca},
      {"<x:ITACA_HORARIOS/>", Platform::Itaca},
      {"<horarios/>", std::nullopt},
      {"<horarios><untis/></horarios>", std::nullopt},
      {"<untis/><untis/>", std::nullopt},
      {"{\"not\": \"xml\"}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_xml_platform(c.text), c.platform) << c.text;
}

TEST(PlatformTest, CentreNameFromTheFirstCentroElement) {
  ImportedProblem p = parse_platform_file(
      Platform::Untis, "<untis><centro nombre='Centro 1'/><centro nombre='Centro 2'/></untis>");
  EXPECT_EQ(p.platform, Platform::Untis);
  EXPECT_EQ(p.center_name, "Centro 1");
  // The first centro element decides even when it has no nombre; the search does not move on to
  // the second. Below, an empty nombre is kept as an empty name, which differs from having none.
  EXPECT_EQ(parse_platform_file(Platform::Untis, "<untis><centro/><centro nombre='x'/></untis>").center_name,
            std::nullopt);
  EXPECT_EQ(parse_platform_file(Platform::Itaca, "<a><centro nombre=''/></a>").center_name, "");
}

TEST(ExchangeSaveTest, ReplaceClearsTheOldSetupAndPortfolioButKeepsDays) {
  db::Connection conn = memory_project();
  // Rows are built from the bottom up: day, slot, teacher and activity first, then a batch, a
  // schedule in that batch with one session, and last the active mark. Each of these kinds of row
  // has to be gone after the replace, except the day.
  ASSERT_OK(crud::upsert_day(conn, {"lun", "L", "Lunes", 0, true}));
  ASSERT_OK(crud::upsert_template_slot(conn, {"old", "1ª", 0, 480, 540, std::nullopt}));
  ASSERT_OK(crud::upsert_teacher(conn, {"t-old", "Old", {}, {}, {}}));
  ASSERT_OK(crud::upsert_activity(conn, {"a-old", {}, {}, "t-old", 1, 1, {}, {}, 0}));
  auto batch = schedule::create_batch(conn, std::string("Generación"), std::nullopt, std::nullopt);
  ASSERT_OK(batch);
  // The period string 3:lunold holds the day lun and the slot old, with 3, the length of lun, in
  // front.
  auto sched = schedule::insert_schedule(conn, *batch, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt,
                                         {{"", "a-old", "lun", "3:lunold", std::nullopt, false, SessionSource::Solver, {}}});
  ASSERT_OK(sched);
  // Makes the project row point at the schedule, so the replace has to clear that reference as
  // well as the schedule itself.
  ASSERT_OK(schedule::set_active_schedule(conn, *sched));

  auto summary = import_platform_content(conn, Platform::Itaca, kItacaFile, true);
  ASSERT_OK(summary);
  EXPECT_EQ(summary->platform, "ITACA 3 (Comunitat Valenciana)");
  EXPECT_EQ(summary->center, "IES Joanot Martorell");
  // Five days that ITACA brings by itself, three tramos, two teachers, then one group, one room,
  // one subject and one activity.
  EXPECT_EQ(summary->counts, (ImportCounts{5, 3, 2, 1, 1, 1, 1}));
  EXPECT_TRUE(summary->warnings.empty());

  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule"), 0);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule_session"), 0);
  // There is one project row, so a count of 1 means that its reference to the old schedule is
  // empty.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM project WHERE active_schedule_id IS NULL"), 1);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM slot_template WHERE id='old'"), 0);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM teacher WHERE id='t-old'"), 0);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM day"), 6);  // lun kept beside the five imported
  // Tipo R is stored as a break, while a tramo without tipo is stored as an ordinary slot. The ids
  // are the file's codes behind the itaca: prefix.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM slot_template WHERE id='itaca:R' AND kind='break'"), 1);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM slot_template WHERE id='itaca:1' AND kind='slot'"), 1);
  auto project = crud::load_project_row(conn);
  ASSERT_OK(project);
  EXPECT_EQ(project->center_name, "IES Joanot Martorell");
  EXPECT_EQ(project->grid_mode, GridMode::Uniform);
}

TEST(ExchangeSaveTest, MergingTheSameFileTwiceChangesNothing) {
  db::Connection conn = memory_project();
  // An activity made in the program before the import, to show that merging keeps it and its place
  // in the order.
  ASSERT_OK(crud::upsert_activity(conn, {"mine", {}, {}, {}, 2, 1, {}, {}, 0}));
  auto first = import_platform_content(conn, Platform::Itaca, kItacaFile, false);
  ASSERT_OK(first);
  // The rewrites still count as setup changes; only the rows must stay.
  std::string after_first = dump(conn, false);
  auto second = import_platform_content(conn, Platform::Itaca, kItacaFile, false);
  ASSERT_OK(second);
  // The summary tells what the file holds, not how many rows were new, so a second merge reports
  // the same counts although it adds nothing.
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(dump(conn, false), after_first);
  auto order = conn.query_list<std::string>("SELECT activity_id FROM activity_order ORDER BY position", {},
                                            [](const db::Row& r) { return r.text(0); });
  ASSERT_OK(order);
  // The existing activity keeps first place and the imported one follows. The second merge finds
  // the imported id again, so it neither repeats nor moves the entry.
  EXPECT_EQ(*order, (std::vector<std::string>{"mine", "itaca:TAREA0"}));
}

TEST(ExchangeSaveTest, WithoutACentreNameTheProjectKeepsItsOwn) {
  db::Connection conn = memory_project();
  auto project = crud::load_project_row(conn);
  ASSERT_OK(project);
  project->center_name = "CEIP La Pinada";
  ASSERT_OK(crud::update_project_row(conn, *project));
  // The file has no centro element, so there is no name to write. That must leave the stored name
  // alone instead of emptying it.
  auto summary = import_platform_content(conn, Platform::Untis, "<untis><lehrer><t id='MUE'/></lehrer></untis>", false);
  ASSERT_OK(summary);
  EXPECT_EQ(summary->center, std::nullopt);
  EXPECT_EQ(summary->platform, "Untis (XML)");
  // One teacher and nothing else: unlike ITACA, Untis brings no days of its own.
  EXPECT_EQ(summary->counts, (ImportCounts{0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(crud::load_project_row(conn)->center_name, "CEIP La Pinada");
}

TEST(ExchangeSaveTest, AFailureMidwayLeavesTheProjectAsItWas) {
  db::Connection conn = memory_project();
  // The file's import would set the uniform mode, so custom shows whether that write was undone.
  // The old teacher and the name Antes do the same for the clearing and the centre name.
  ASSERT_OK(crud::set_grid_mode(conn, "custom"));
  ASSERT_OK(crud::upsert_teacher(conn, {"t-old", "Old", {}, {}, {}}));
  auto project = crud::load_project_row(conn);
  ASSERT_OK(project);
  project->center_name = "Antes";
  ASSERT_OK(crud::update_project_row(conn, *project));
  ASSERT_OK(crud::set_grid_mode(conn, "custom"));
  // The room comes after the centre, grid mode, clearing, days, slots,
  // teachers and groups have been written.
  ASSERT_OK(conn.exec("CREATE TEMP TRIGGER refuse_room BEFORE INSERT ON main.room BEGIN "
                      "SELECT RAISE(ABORT, 'no rooms today'); END"));
  // Taken after the trigger is in place and with the project row included, since the import writes
  // to that row before it reaches the rooms.
  std::string before = dump(conn);
  // Both modes run on the same connection, so the second pass also shows that the first failure
  // left it usable.
  for (bool replace : {true, false}) {
    auto summary = import_platform_content(conn, Platform::Itaca, kItacaFile, replace);
    ASSERT_FALSE(summary.has_value());
    EXPECT_EQ(summary.error().kind(), CoreError::Kind::Db);
    // The trigger's own message has to reach the displayed error, so the user can see what the
    // database refused.
    EXPECT_NE(summary.error().display().find("no rooms today"), std::string::npos);
    EXPECT_EQ(dump(conn), before);
    // Equal rows are not enough: a transaction left open would still hold later writes on this
    // connection.
    EXPECT_FALSE(conn.in_transaction());
  }
}

TEST(ExchangeSaveTest, ReplacingWithContentWithoutElementsIsRefused) {
  db::Connection conn = memory_project();
  ASSERT_OK(crud::upsert_teacher(conn, {"t-old", "Old", {}, {}, {}}));
  std::string before = dump(conn);
  // Each text lacks an opening element: blank or plain text, a lone comment, declaration, byte
  // order mark, closing tag or document type. Replacing with one of them would empty the project
  // for nothing.
  for (const char* content : {"", "   ", "just some text", "<!-- only a comment -->", "<?xml version='1.0'?>",
                              "\xEF\xBB\xBF", "</a>", "<!DOCTYPE x [<!ELEMENT a ANY>]>"}) {
    for (Platform platform : all_platforms()) {
      auto summary = import_platform_content(conn, platform, content, true);
      ASSERT_FALSE(summary.has_value()) << content;
      EXPECT_EQ(summary.error().kind(), CoreError::Kind::Import);
      EXPECT_EQ(summary.error().display(),
                "error de importación/exportación: el contenido no contiene ningún elemento XML");
    }
  }
  // One comparison after all sixteen attempts, eight texts for each of two platforms, is enough,
  // since a change made by any of them would still show here.
  EXPECT_EQ(dump(conn), before);
  // Merging such content goes ahead: ITACA always brings its five days.
  auto merged = import_platform_content(conn, Platform::Itaca, "just some text", false);
  ASSERT_OK(merged);
  EXPECT_EQ(merged->counts, (ImportCounts{5, 0, 0, 0, 0, 0, 0}));
  // The old teacher survives, since a merge adds the five days without clearing anything.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM teacher"), 1);
  // One element is enough to replace: the project is emptied down to the days.
  ASSERT_OK(import_platform_content(conn, Platform::Untis, "<x/>", true));
  // The root x names no platform. The caller's choice of Untis is followed without a check against
  // the root, and the replace still clears the old teacher.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM teacher"), 0);
}

// ITACA tramos with an impossible time, or two that overlap, refuse the
// file, replacing or merging, before anything is written. Untis files carry
// no times.
TEST(ExchangeSaveTest, ImpossibleOrOverlappingTramosAreRefused) {
  db::Connection conn = memory_project();
  // Starts from a filled project, so that a clearing done before the refusal would show in the
  // dump.
  ASSERT_OK(import_platform_content(conn, Platform::Itaca, kItacaFile, true));
  const std::string before = dump(conn);
  struct Case {
    // The tramo elements alone; the loop puts the root and a teacher around them.
    const char* tramos;
    // The message after the common prefix. Tramos are numbered from 1 and carry their label, which
    // is the nombre or, without one, the ordinal such as 1ª. A period whose end equals its start
    // is refused as well, and breaks take part in the overlap check.
    const char* error;
  } cases[] = {
      {"<TRAMO codigo='1' horainicio='25:00' horafin='08:00'/>",
       "tramo #1 (1ª): horainicio '25:00' no es una hora del día (00:00 a 24:00)"},
      {"<TRAMO codigo='1' horainicio='08:00' horafin='08:55'/><TRAMO codigo='2' nombre='Última' "
       "horainicio='23:30' horafin='24:30'/>",
       "tramo #2 (Última): horafin '24:30' no es una hora del día (00:00 a 24:00)"},
      {"<TRAMO codigo='1' horainicio='09:00' horafin='08:00'/>",
       "tramo #1 (1ª): horafin '08:00' no es posterior a horainicio '09:00'"},
      {"<TRAMO codigo='1' horainicio='08:00' horafin='08:00'/>",
       "tramo #1 (1ª): horafin '08:00' no es posterior a horainicio '08:00'"},
      {"<TRAMO codigo='1' horainicio='10:30' horafin='11:30'/><TRAMO codigo='2' horainicio='11:00' "
       "horafin='12:00'/>",
       "tramos #1 (1ª, 10:30\u201311:30) y #2 (2ª, 11:00\u201312:00) se solapan en todos los días"},
      {"<TRAMO codigo='1' horainicio='08:00' horafin='09:00'/><TRAMO codigo='R' tipo='R' nombre='Patio' "
       "horainicio='08:45' horafin='09:15'/>",
       "tramos #1 (1ª, 08:00\u201309:00) y #2 (Patio, 08:45\u201309:15) se solapan en todos los días"},
  };
  for (const Case& c : cases) {
    // The extra teacher P9 is valid by itself, so the unchanged dump shows that the good part of a
    // refused file is not written either.
    const std::string file = std::string("<ITACA_HORARIOS><TRAMOS>") + c.tramos +
                             "</TRAMOS><PROFESOR codigo='P9' nombre='Nuevo'/></ITACA_HORARIOS>";
    for (bool replace : {true, false}) {
      auto summary = import_platform_content(conn, Platform::Itaca, file, replace);
      ASSERT_FALSE(summary.has_value()) << c.tramos;
      EXPECT_EQ(summary.error().kind(), CoreError::Kind::Import);
      EXPECT_EQ(summary.error().display(), std::string("error de importación/exportación: ") + c.error);
      EXPECT_EQ(dump(conn), before) << c.tramos;
    }
  }
  // Tramos that touch, a tramo rewritten by a later one of the same code,
  // and an unreadable time pass; the last tramo may end at midnight.
  ASSERT_OK(import_platform_content(conn, Platform::Itaca,
                                    "<itaca><tramo codigo='1' horainicio='08:00' horafin='09:00'/>"
                                    "<tramo codigo='2' horainicio='08:30' horafin='09:30'/>"
                                    "<tramo codigo='2' horainicio='09:00' horafin='10:00'/>"
                                    "<tramo codigo='3' horainicio='8h' horafin='24:00'/></itaca>",
                                    true));
  // Four elements give three rows because code 2 comes twice and the later one wins. Its first
  // times, 08:30 to 09:30, would overlap code 1, so the overlap check has to look at the final
  // tramos, not at each element as it is read.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM slot_template"), 3);
  // 24:00 is stored as 24 * 60 = 1440. The unreadable start 8h does not stop the end from being
  // kept.
  EXPECT_EQ(count(conn, "SELECT end_min FROM slot_template WHERE id='itaca:3'"), 1440);
  // Untis brings no tramos, so nothing of this applies to it.
  ASSERT_OK(import_platform_content(conn, Platform::Untis, "<untis><tramo horainicio='25:00'/></untis>", false));
}

// Places one session per activity in a new active timetable.
void activate_timetable(const db::Connection& conn, const std::vector<ScheduleSession>& sessions) {
  // The schedule needs the id of its batch, and the active mark needs the id of the schedule. A
  // failed step ends this helper only; the calling test goes on and then fails in its own checks.
  auto batch = schedule::create_batch(conn, std::string("Generación"), std::nullopt, std::nullopt);
  ASSERT_OK(batch);
  auto sched = schedule::insert_schedule(conn, *batch, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, sessions);
  ASSERT_OK(sched);
  ASSERT_OK(schedule::set_active_schedule(conn, *sched));
}

TEST(ExchangeRoundTripTest, ItacaExportGivesBackTheImportedCodes) {
  db::Connection conn = memory_project();
  ASSERT_OK(import_platform_content(conn, Platform::Itaca, kItacaFile, true));
  // Without an active timetable the setup still loads and the export is a bare frame: 82 bytes up
  // to the opening HORARIO line and 31 for the closing lines.
  auto empty = load_export_setup(conn);
  ASSERT_OK(empty);
  EXPECT_EQ(write_platform_xml(Platform::Itaca, *empty).size(), 82u + 31u);

  // Puts the imported task on day X in slot 2, with P02 as support. The period id joins day and
  // slot, so the export has to take the slot out of it again to write tramo 2.
  activate_timetable(conn, {{"", "itaca:TAREA0", "itaca:X", per_day_period_id("itaca:X", "itaca:2"),
                             std::string("itaca:LAB1"), false, SessionSource::Solver, {"itaca:P02"}}});
  auto setup = load_export_setup(conn);
  ASSERT_OK(setup);
  EXPECT_EQ(setup->teachers.size(), 2u);
  // One line for each teacher, the activity's own before the support, with the same group,
  // subject, day, tramo and room. The itaca: prefix is gone from every code.
  EXPECT_EQ(write_platform_xml(Platform::Itaca, *setup),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ITACA_HORARIOS version=\"3.0\">\n"
            "  <HORARIO>\n"
            "    <SESION grupo=\"1ESOA\" materia=\"FQ\" profesor=\"P01\" dia=\"X\" tramo=\"2\" aula=\"LAB1\"/>\n"
            "    <SESION grupo=\"1ESOA\" materia=\"FQ\" profesor=\"P02\" dia=\"X\" tramo=\"2\" aula=\"LAB1\"/>\n"
            "  </HORARIO>\n"
            "</ITACA_HORARIOS>\n");
}

TEST(ExchangeRoundTripTest, UntisExportGivesBackTheImportedIds) {
  db::Connection conn = memory_project();
  // Untis files bring neither days nor slots, so a session needs these two made by hand. Their ids
  // have no prefix and come back as they are, mo and h1.
  ASSERT_OK(crud::upsert_day(conn, {"mo", "Mo", "Montag", 0, true}));
  ASSERT_OK(crud::upsert_template_slot(conn, {"h1", "1", 0, 480, 525, std::nullopt}));
  auto summary = import_platform_content(
      conn, Platform::Untis,
      "<untis><lehrer><t id='MUE' longname='Müller'/></lehrer><klassen><k id='5a'/></klassen>"
      "<raeume><r id='R&amp;D'/></raeume><faecher><f id='D'/></faecher>"
      "<unterricht><u schoolclassids='5a' teacherids='MUE' subjectids='D' periods='4'/></unterricht></untis>",
      false);
  ASSERT_OK(summary);
  EXPECT_EQ(summary->counts, (ImportCounts{0, 0, 1, 1, 1, 1, 1}));
  // The reader has turned R&amp;D into R&D, so the room id holds the plain sign. The writer has to
  // escape it again for the export to be valid XML.
  activate_timetable(conn, {{"", "untis:U0", "mo", per_day_period_id("mo", "h1"), std::string("untis:R&D"), false,
                             SessionSource::Solver, {}}});
  auto setup = load_export_setup(conn);
  ASSERT_OK(setup);
  // The export writes ids, not names: the teacher comes back as MUE although the import stored
  // Müller as the name.
  EXPECT_EQ(write_platform_xml(Platform::Untis, *setup),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<untis>\n"
            "  <unterricht_resolved>\n"
            "    <u klasse=\"5a\" lehrer=\"MUE\" fach=\"D\" raum=\"R&amp;D\" tag=\"mo\" stunde=\"h1\"/>\n"
            "  </unterricht_resolved>\n"
            "</untis>\n");
}

}  // namespace
}  // namespace vestrano::io
