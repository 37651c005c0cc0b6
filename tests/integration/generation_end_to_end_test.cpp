// A whole generation from a project built through the store to timetables in
// the database, with the stand-in solver solving for real: the timetables are
// checked here, from the database alone, against every hard rule the project
// states; and an overloaded teacher comes back infeasible, named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/generation/generation_run.h"
#include "app/generation/generation_state.h"
#include "app/resident/engine.h"
#include "app/state/app_state.h"
#include "core/db/project_file.h"
#include "core/json/text.h"
#include "core/records/grid.h"
#include "core/repository/crud/crud.h"
#include "tests/generation/generation_fixtures.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
using testing_support::column_texts;

// Evaluates the expression once and binds the result, so a store call with side effects runs a
// single time. The diagnostic is read only on failure, when there is an error to read. ASSERT_TRUE
// leaves the enclosing function with a plain return, so the macro fits only in functions that
// return void.
#define ASSERT_OK(expr)                                                                       \
  do {                                                                                        \
    auto&& ok_ = (expr);                                                                      \
    ASSERT_TRUE(ok_.has_value()) << #expr << ": " << ok_.error().diagnostic();                \
  } while (false)

// build_school writes these ids and breaches looks them up again. The index of a slot is also its
// position in the day, so "s1" is 0 and "s4" is 3; reordering the list would shift the cells that
// the checker compares.
const std::vector<std::string> kDays = {"lun", "mar", "mie"};
const std::vector<std::string> kSlots = {"s1", "s2", "s3", "s4"};

// Each test gets a fresh fixture: SetUp opens an empty project in memory, build_school fills it,
// generate runs the engine on it, and query reads back what was stored. The database is shared
// through state.project, whose mutex guards the reads made after a run.
class GenerationEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stand-in must solve, not play a script.
    ::unsetenv("VESTRANO_ENGINE_SCRIPT");
    // The opened connection is moved into the state, so the run and the checks work on the same
    // database in memory.
    auto opened = db::open_memory_project();
    ASSERT_TRUE(opened) << opened.error().display();
    state.project->connection = std::move(opened).value();
    app.host = std::make_shared<testing_support::BuildFolderHost>();
    app.events = std::make_shared<testing_support::RecordingSink>();
    // The time limit and the portfolio feed the deadline in generate as well as the run itself. A
    // portfolio of 2 asks for two timetables, which the first test counts.
    options.time_limit_seconds = 1.0;
    options.portfolio = 2;
    options.workers = 1;
    options.seed = 5;
  }
  // Runs even when an assertion ended the test early, so the engine held in the state is stopped
  // on that path too.
  void TearDown() override { resident::stop_engine(state.engine); }

  // Takes no lock, so a caller that reads after a run holds state.project->mutex itself. It needs
  // the connection that SetUp puts in place.
  const db::Connection& conn() { return *state.project->connection; }

  // Three days of four periods, blocks on; two groups, three teachers (one
  // only supports), a plain room and a laboratory.
  void build_school() {
    // Days, periods, people, rooms and subjects are written before the activities, supports and
    // locks that name them by id.
    const db::Connection& c = conn();
    for (std::size_t d = 0; d < kDays.size(); ++d)
      ASSERT_OK(crud::upsert_day(c, Day{kDays[d], kDays[d], kDays[d], static_cast<int64_t>(d), true}));
    for (std::size_t k = 0; k < kSlots.size(); ++k) {
      // Periods begin 60 apart and last 55: k = 0 runs from 480 to 535 and k = 3 from 660 to 715.
      // The length matches the block minutes set below.
      const int64_t start = 480 + 60 * static_cast<int64_t>(k);
      ASSERT_OK(crud::upsert_template_slot(c, TemplateSlot{kSlots[k], std::to_string(k + 1) + "ª",
                                                           static_cast<int64_t>(k), start, start + 55,
                                                           PeriodKind::Slot}));
    }
    ASSERT_OK(crud::set_block_minutes(c, 55));
    ASSERT_OK(crud::upsert_teacher(c, {"t1", "Ana Gil", std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_OK(crud::upsert_teacher(c, {"t2", "Luis Mora", std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_OK(crud::upsert_teacher(c, {"t3", "Eva Sanz", std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_OK(crud::upsert_group(c, {"g1", "1º A", std::nullopt, std::nullopt}));
    ASSERT_OK(crud::upsert_group(c, {"g2", "1º B", std::nullopt, std::nullopt}));
    ASSERT_OK(crud::upsert_room(c, {"r1", "Aula 1", {}, std::nullopt, std::nullopt}));
    ASSERT_OK(crud::upsert_room(c, {"r2", "Laboratorio", {"lab"}, std::nullopt, std::nullopt}));
    ASSERT_OK(crud::upsert_subject(c, {"mat", "Matemáticas", {}, std::nullopt}));
    ASSERT_OK(crud::upsert_subject(c, {"cie", "Ciencias", {"lab"}, std::nullopt}));
    ASSERT_OK(crud::upsert_subject(c, {"len", "Lengua", {}, std::nullopt}));
    // After the ids of activity, group, subject and teacher come the weekly hours and the block
    // size. Over all five activities t1 teaches 6 hours, t2 7, g1 has 7 and g2 6, each within the
    // twelve cells of the week.
    ASSERT_OK(crud::upsert_activity(c, {"a1", "g1", "mat", "t1", 3, 1, {}, std::nullopt, 1}));
    // Its subject asks for "lab", which only r2 has, so both periods must be in the laboratory.
    ASSERT_OK(crud::upsert_activity(c, {"a2", "g1", "cie", "t2", 2, 2, {}, std::nullopt, 2}));  // one block of 2
    ASSERT_OK(crud::upsert_activity(c, {"a3", "g2", "mat", "t1", 3, 1, {}, std::nullopt, 3}));
    ASSERT_OK(crud::upsert_activity(c, {"a4", "g2", "len", "t2", 3, 1, {}, std::nullopt, 4}));
    ASSERT_OK(crud::upsert_activity(c, {"a5", "g1", "len", "t2", 2, 1, {}, std::nullopt, 5}));
    // t3 supports two of the three hours of a4 and teaches nothing of her own; breaches expects
    // exactly two sessions of a4 to list her.
    ASSERT_OK(crud::upsert_activity_support(c, {"sup1", "a4", "t3", 2, 0}));
    // Ana Gil never teaches the first two periods of Monday.
    ASSERT_OK(crud::set_availability(c, ResourceKind::Teacher, "t1", {{"lun", "s1"}, {"lun", "s2"}}, {}));
    // Mathematics of 1º B is locked to Tuesday's first period, in Aula 1.
    ASSERT_OK(crud::add_lock(c, {"", "a3", "mar", per_day_period_id("mar", "s1"), std::string("r1")}));
  }

  Result<EngineResult> generate() {
    // Claiming comes first because the guard and the run both need the job number; with no job to
    // claim, the caller gets an error and nothing runs.
    std::optional<uint64_t> job = generation::claim_job(*state.generation);
    if (!job) return unexpected(CoreError::invalid_input("ya hay una generación en curso"));
    // A named local, so it lasts until run_generation has returned; an unnamed temporary would be
    // destroyed at the end of this line.
    generation::GenerationGuard guard(state.generation, state.engine, *job);
    // The deadline the generate command computes for these options.
    return generation::run_generation(generation::generation_timeout(options.time_limit_seconds, options.portfolio),
                                      app, state, *job, options);
  }

  // Locks the project mutex for the read. std::mutex is not recursive, so this must not be called
  // while the caller already holds it.
  std::vector<std::string> query(std::string_view sql) {
    std::lock_guard<std::mutex> lock(state.project->mutex);
    return column_texts(conn(), sql);
  }

  state::AppState state = state::AppState::create();
  state::AppHandle app;
  SolveOptions options;
};

// ---------------------------------------------------------------- the checker

struct Session {
  // One session fills one cell. The period is the per-day id, which already depends on the day,
  // and not the bare slot id.
  std::string activity, day, period, room;  // room "" when none
  std::vector<std::string> supports;
};

struct ActivityRow {
  std::string teacher, group;
  int64_t hours = 0;
  int64_t block = 1;
  std::vector<std::string> room_features;  // the subject's
};

// Every hard rule of the project, checked on one stored timetable. Returns
// the breaches as texts; empty when the timetable is valid.
std::vector<std::string> breaches(const db::Connection& c, const std::string& schedule_id) {
  std::vector<std::string> out;
  std::map<std::string, ActivityRow> acts;
  // The left join keeps an activity without a subject, and ifnull turns missing values into '' or
  // '[]', so those columns have text to read.
  auto rows = c.query_list<std::tuple<std::string, std::string, std::string, int64_t, int64_t, std::string>>(
      "SELECT a.id, ifnull(a.teacher_id,''), ifnull(a.group_id,''), a.hours_per_week, a.block_size, "
      "ifnull(s.features,'[]') FROM activity a LEFT JOIN subject s ON s.id=a.subject_id",
      {}, [](const db::Row& r) -> Result<std::tuple<std::string, std::string, std::string, int64_t, int64_t, std::string>> {
        return std::make_tuple(*r.try_text(0), *r.try_text(1), *r.try_text(2), *r.try_integer(3), *r.try_integer(4),
                               *r.try_text(5));
      });
  // A failed query comes back as a breach, so that a database that cannot be read is not taken for
  // a valid timetable.
  if (!rows) return {"activity query: " + rows.error().display()};
  for (auto& [id, t, g, h, b, f] : *rows) {
    ActivityRow a{t, g, h, b, {}};
    // Features are stored as JSON text; anything that does not parse to an array adds no
    // requirement.
    auto features = json::parse(f);
    if (features && features->is_array())
      for (const json::Value& v : features->as_array()) a.room_features.emplace_back(v.as_string());
    acts[id] = a;
  }
  std::map<std::string, std::vector<std::string>> room_features;
  auto rooms = c.query_list<std::pair<std::string, std::string>>(
      "SELECT id, features FROM room", {}, [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
        return std::make_pair(*r.try_text(0), *r.try_text(1));
      });
  if (!rooms) return {"room query: " + rooms.error().display()};
  for (auto& [id, f] : *rooms) {
    auto features = json::parse(f);
    if (features && features->is_array())
      for (const json::Value& v : features->as_array()) room_features[id].emplace_back(v.as_string());
  }

  auto sessions = c.query_list<Session>(
      "SELECT activity_id, day_id, period_id, ifnull(room_id,''), ifnull(supports_json,'[]') FROM schedule_session "
      "WHERE schedule_id=?1",
      {schedule_id}, [](const db::Row& r) -> Result<Session> {
        Session s{*r.try_text(0), *r.try_text(1), *r.try_text(2), *r.try_text(3), {}};
        auto sup = json::parse(*r.try_text(4));
        if (sup && sup->is_array())
          for (const json::Value& v : sup->as_array()) s.supports.emplace_back(v.as_string());
        return s;
      });
  if (!sessions) return {"session query: " + sessions.error().display()};

  // Cells: (day, slot position) from the per-day period id.
  auto slot_of = [](const Session& s) -> int {
    // Rebuilds the id of each slot for the session's own day, so a period id belonging to another
    // day finds no match and gives -1.
    for (std::size_t k = 0; k < kSlots.size(); ++k)
      if (s.period == per_day_period_id(s.day, kSlots[k])) return static_cast<int>(k);
    return -1;
  };
  std::map<std::string, int> placed;
  // The kind is part of the key, as in "teacher t1" or "group g1", so equal ids of different kinds
  // do not collide.
  std::set<std::tuple<std::string, std::string, int>> busy;  // (who, day, slot)
  std::map<std::string, std::vector<std::pair<std::string, int>>> cells_of;
  std::map<std::string, int> support_hours;
  for (const Session& s : *sessions) {
    const int k = slot_of(s);
    // The session is reported and skipped before it is counted, so its activity can also come out
    // short of hours.
    if (k < 0 || std::find(kDays.begin(), kDays.end(), s.day) == kDays.end()) {
      out.push_back(s.activity + " en una franja que no existe: " + s.day + " " + s.period);
      continue;
    }
    auto it = acts.find(s.activity);
    if (it == acts.end()) {
      out.push_back("actividad desconocida " + s.activity);
      continue;
    }
    const ActivityRow& a = it->second;
    ++placed[s.activity];
    cells_of[s.activity].emplace_back(s.day, k);
    // Everyone and everything this session occupies. Supporting teachers get the same "teacher "
    // key as the main one, so supporting in one class while teaching in another is a clash. A
    // missing room is left out, or two sessions without one would seem to collide.
    std::vector<std::string> who;
    if (!a.teacher.empty()) who.push_back("teacher " + a.teacher);
    if (!a.group.empty()) who.push_back("group " + a.group);
    if (!s.room.empty()) who.push_back("room " + s.room);
    for (const std::string& t : s.supports) {
      who.push_back("teacher " + t);
      ++support_hours[s.activity + "/" + t];
    }
    // insert reports false when the key is already there: two sessions of g1 on "lun" in slot 0
    // give one breach for the group, plus one for each teacher or room they share.
    for (const std::string& w : who)
      if (!busy.insert({w, s.day, k}).second) out.push_back(w + " dos veces en " + s.day + " " + s.period);
    for (const std::string& f : a.room_features) {
      // Indexing with "" or an unknown room yields an empty list, so a session without a room
      // breaches every feature its subject needs.
      const auto& have = room_features[s.room];
      if (std::find(have.begin(), have.end(), f) == have.end())
        out.push_back(s.activity + " sin aula con " + f + " en " + s.day + " " + s.period);
    }
  }
  // Goes through the activities and not the sessions, so one that was never placed counts 0 and is
  // reported, as "a2: 0 de 2 horas".
  for (const auto& [id, a] : acts)
    if (placed[id] != a.hours)
      out.push_back(id + ": " + std::to_string(placed[id]) + " de " + std::to_string(a.hours) + " horas");
  // The hard unavailability, the lock, the block and the support.
  if (busy.count({"teacher t1", "lun", 0}) || busy.count({"teacher t1", "lun", 1}))
    out.push_back("Ana Gil en una franja en la que no está disponible");
  bool lock_kept = false;
  for (const Session& s : *sessions)
    if (s.activity == "a3" && s.day == "mar" && s.period == per_day_period_id("mar", "s1") && s.room == "r1")
      lock_kept = true;
  if (!lock_kept) out.push_back("bloqueo de a3 no respetado");
  // The query sets no order, hence the absolute difference: slots 2 and 3 of one day pass, 0 and 2
  // do not. The size is tested first, so the two elements exist when they are read.
  const auto& block = cells_of["a2"];
  if (block.size() != 2 || block[0].first != block[1].first || std::abs(block[0].second - block[1].second) != 1)
    out.push_back("el bloque de a2 no son dos periodos seguidos del mismo día");
  if (support_hours["a4/t3"] != 2) out.push_back("Eva Sanz apoya " + std::to_string(support_hours["a4/t3"]) + " horas");
  return out;
}

// ---------------------------------------------------------------- the runs

TEST_F(GenerationEndToEnd, PortfolioOfTwoIsStoredAndKeepsEveryHardRule) {
  build_school();
  auto result = generate();
  ASSERT_TRUE(result) << result.error().display();
  // Either status will do, since the rules are checked below from the stored rows.
  ASSERT_TRUE(result->status == EngineStatus::Feasible || result->status == EngineStatus::Optimal)
      << result->serialize();
  ASSERT_TRUE(result->solutions.has_value());
  EXPECT_EQ(result->solutions->size(), 2u) << result->serialize();

  EXPECT_EQ(query("SELECT count(*) FROM schedule_batch"), std::vector<std::string>{"1"});
  EXPECT_EQ(query("SELECT label FROM schedule ORDER BY rowid"), (std::vector<std::string>{"Horario 1", "Horario 2"}));
  for (const std::string& status : query("SELECT status FROM schedule"))
    EXPECT_TRUE(status == "FEASIBLE" || status == "OPTIMAL") << status;
  // The batch keeps the options the run was made with.
  const auto params = query("SELECT params_json FROM schedule_batch");
  // Stops here if the row is missing, as params[0] is read next.
  ASSERT_EQ(params.size(), 1u);
  EXPECT_NE(params[0].find("\"portfolio\":2"), std::string::npos) << params[0];

  const std::vector<std::string> ids = query("SELECT id FROM schedule ORDER BY rowid");
  ASSERT_EQ(ids.size(), 2u);
  {
    // conn() does not lock, so the block holds the mutex for these reads and releases it before
    // query locks it again below.
    std::lock_guard<std::mutex> lock(state.project->mutex);
    for (const std::string& id : ids) EXPECT_EQ(breaches(conn(), id), std::vector<std::string>{}) << id;
    // The active timetable is the one the answer reports first: the best.
    auto active = testing_support::active_schedule(conn());
    ASSERT_TRUE(active.has_value());
    // Either of the two stored ids passes.
    EXPECT_NE(std::find(ids.begin(), ids.end(), *active), ids.end());
  }
  // The two timetables differ.
  EXPECT_NE(query("SELECT group_concat(activity_id||day_id||period_id, ',') FROM (SELECT * FROM schedule_session "
                  "WHERE schedule_id='" + ids[0] + "' ORDER BY activity_id, day_id, period_id)"),
            query("SELECT group_concat(activity_id||day_id||period_id, ',') FROM (SELECT * FROM schedule_session "
                  "WHERE schedule_id='" + ids[1] + "' ORDER BY activity_id, day_id, period_id)"));
  // What the interface reads of the answer: statistics and quality.
  EXPECT_GE(result->statistics.wall_time_ms, 0);
  EXPECT_TRUE(result->quality.has_value());
  // The generate reply reads back as the same record.
  auto again = EngineResult::deserialize(*json::parse(result->serialize()));
  ASSERT_TRUE(again) << again.error().message;
  // Compares the serialized texts, so a field lost or changed on the way back shows as a
  // difference.
  EXPECT_EQ(again->serialize(), result->serialize());

  // The checker is not blind: a session of 1º A moved onto another of 1º A's
  // sessions is a clash it reports.
  std::lock_guard<std::mutex> lock(state.project->mutex);
  // Moves one session of a1 to the day and period of one of a5. Both belong to g1, so the group is
  // in the same cell twice. This spoils the stored timetable and the lock is held to the end, so
  // it has to stay after the other checks and calls to query.
  ASSERT_OK(conn().execute(
      "UPDATE schedule_session SET day_id=(SELECT day_id FROM schedule_session WHERE schedule_id=?1 AND "
      "activity_id='a5' LIMIT 1), period_id=(SELECT period_id FROM schedule_session WHERE schedule_id=?1 AND "
      "activity_id='a5' LIMIT 1) WHERE id=(SELECT id FROM schedule_session WHERE schedule_id=?1 AND activity_id='a1' "
      "LIMIT 1)",
      {ids[0]}));
  EXPECT_FALSE(breaches(conn(), ids[0]).empty());
}

TEST_F(GenerationEndToEnd, OverloadedTeacherIsInfeasibleAndNamedAndNothingIsStored) {
  build_school();
  // Twelve cells a week, two of them closed to her: ten more hours cannot fit.
  ASSERT_OK(crud::upsert_group(conn(), {"g3", "2º A", std::nullopt, std::nullopt}));
  // Her six hours in build_school and these five make eleven, against ten open cells. The group is
  // new and has no other lessons, so it is the teacher who runs out of room.
  ASSERT_OK(crud::upsert_activity(conn(), {"a9", "g3", "len", "t1", 5, 1, {}, std::nullopt, 9}));
  options.portfolio = 1;
  auto result = generate();
  // Infeasible is an answer and not an error: the result holds a value, and its status tells the
  // outcome.
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->status, EngineStatus::Infeasible);
  ASSERT_TRUE(result->diagnosis.has_value());
  const json::Value& diag = *result->diagnosis;
  ASSERT_TRUE(diag.is_object()) << json::to_text(diag);
  const json::Value* summary = diag.find("summary");
  ASSERT_TRUE(summary != nullptr && summary->is_string());
  // Searches the whole diagnosis, so the name may appear in the summary or in a conflict.
  EXPECT_NE(json::to_text(diag).find("Ana Gil"), std::string::npos) << json::to_text(diag);
  // The suggestion opens her availability, in the shape the interface reads.
  bool offered = false;
  const json::Value* conflicts = diag.find("conflicts");
  ASSERT_TRUE(conflicts != nullptr && conflicts->is_array());
  for (const json::Value& c : conflicts->as_array()) {
    ASSERT_TRUE(c.find("message") != nullptr && c.find("message")->is_string());
    // Suggestions are optional in a conflict, while the message is required. One matching action
    // among all the conflicts is enough.
    if (const json::Value* sugs = c.find("suggestions"); sugs != nullptr)
      for (const json::Value& s : sugs->as_array())
        if (const json::Value* a = s.find("action"); a != nullptr && a->is_object())
          offered = offered || (a->find("type")->as_string() == "open_availability" &&
                                a->find("id")->as_string() == "t1" && a->find("resource")->as_string() == "teacher");
  }
  EXPECT_TRUE(offered) << json::to_text(diag);
  // Neither a timetable nor an empty batch may remain after a run without a solution.
  EXPECT_EQ(query("SELECT count(*) FROM schedule"), std::vector<std::string>{"0"});
  EXPECT_EQ(query("SELECT count(*) FROM schedule_batch"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace vestrano
