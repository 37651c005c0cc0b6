// The reply of get_state for a small populated project, compared member by
// member with the expected text; the members left out when absent; the
// portfolio records and the stored statistics and quality objects.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/json/text.h"
#include "core/records/portfolio.h"
#include "core/records/state_reply.h"
#include "core/util/sha256.h"

namespace vestrano {
namespace {

// Tests of the get_state reply and the portfolio records inside it. Expected replies are lists of
// members, which joined() puts into one object and expect_members() checks one at a time.
// small_project() supplies the setup half, with kSetupMembers as its text, and
// project_with_portfolio() adds sessions, batches, timetables and the active context. Later tests
// send such snapshots through the path that writes the setup once and splices the context in as
// text, and require identical bytes, also after a series of changes to one setup.
std::string joined(const std::vector<std::string>& members) {
  std::string out = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i) out += ",";
    out += members[i];
  }
  return out + "}";
}

// Compares member by member first, so a failure names the member that differs.
void expect_members(const std::string& written, const std::vector<std::string>& members) {
  // Starts past the opening brace.
  size_t at = 1;
  for (const std::string& m : members) {
    // EXPECT goes on after a mismatch. Offsets are summed from the expected lengths, so once a
    // member has another length the later ones can fail as well; the first failure is the one to
    // read.
    EXPECT_EQ(written.compare(at, m.size(), m), 0) << "expected member " << m << "\nat offset " << at << " of\n"
                                                   << written;
    // The extra 1 is the comma: a first member of 10 characters puts the second at offset 1 + 10 +
    // 1 = 12.
    at += m.size() + 1;
  }
  // The whole text is compared too, since the loop would miss a wrong separator, an extra member
  // at the end or a missing closing brace.
  EXPECT_EQ(written, joined(members));
}

// Each setup list has one entry except periods and rooms, which cover the empty form []. The id t1
// names both the teacher and the template slot. A change here needs the same change in
// kSetupMembers.
StateSnapshot small_project() {
  StateSnapshot s;
  s.project.id = "default";
  s.project.name = "IES Demo";
  s.project.academic_year = "2025-26";
  s.project.grid_mode = GridMode::Uniform;
  s.project.grid_range_start = 480;
  s.project.grid_range_end = 900;
  s.project.grid_snap_min = 5;
  s.project.context_version = 12;
  s.days = {Day{"lun", "MON", "Lunes", 0, true}};
  s.template_slots = {TemplateSlot{"t1", "1ª", 0, 480, 535, PeriodKind::Slot}};
  s.teachers = {Teacher{"t1", "Ana", "#112233", "Ciencias", std::nullopt}};
  s.groups = {Group{"g1", "1ºA", 25, std::nullopt}};
  s.subjects = {Subject{"s1", "Física", {}, "#445566"}};
  s.activities = {Activity{"a1", "g1", "s1", "t1", 3, 1, {}, std::nullopt, 1}};
  s.supports = {ActivitySupport{"as1", "a1", "t1", 1, 0}};
  // periods is empty, yet the lock's period id appears unchanged in the expected text: writing
  // does not look ids up.
  s.locks = {SessionLock{"k1", "a1", "lun", "3:lunt1", std::nullopt}};
  s.rules = {Rule{"ru1", EntityType::Teacher, "t1", RuleKind::AvoidFirst, false, 4, std::nullopt}};
  s.unavailabilities = {Unavailability{"u1", ResourceKind::Group, "g1", "lun", "t1", true, 0}};
  return s;
}

// One string per member, in the order of the reply. Neighbouring literals without a comma between
// them form a single string, so a stray comma would split a member in two. The order differs from
// the stored setup: locks come before preferences, and the supports are named supports instead of
// activity_supports.
const std::vector<std::string> kSetupMembers = {
    R"("project":{"id":"default","name":"IES Demo","center_name":null,"academic_year":"2025-26","notes":null,)"
    R"("grid_mode":"uniform","grid_range_start":480,"grid_range_end":900,"grid_snap_min":5,"block_minutes":null,)"
    R"("active_schedule_id":null,"context_version":12})",
    R"("days":[{"id":"lun","code":"MON","label":"Lunes","position":0,"enabled":true}])",
    R"("periods":[])",
    R"("template_slots":[{"id":"t1","label":"1ª","position":0,"start_min":480,"end_min":535,"kind":"slot"}])",
    R"("teachers":[{"id":"t1","name":"Ana","color":"#112233","department":"Ciencias","max_hours":null}])",
    R"("groups":[{"id":"g1","name":"1ºA","size":25,"max_sessions":null}])",
    R"("rooms":[])",
    R"("subjects":[{"id":"s1","name":"Física","features":[],"color":"#445566"}])",
    R"("activities":[{"id":"a1","group_id":"g1","subject_id":"s1","teacher_id":"t1","hours_per_week":3,)"
    R"("block_size":1,"room_required":[],"room_fixed":null,"position":1}])",
    R"("supports":[{"id":"as1","activity_id":"a1","teacher_id":"t1","hours":1,"position":0}])",
    R"("locks":[{"id":"k1","activity_id":"a1","day_id":"lun","period_id":"3:lunt1","room_id":null}])",
    R"("preferences":{"avoid_gaps":0,"avoid_gaps_scope":["group","teacher"],"compact_teachers":0,)"
    R"("spread_subjects":0,"spread_subjects_max_per_day":1,"avoid_first_last":0,"daily_balance":0,)"
    R"("minimize_room_changes":0,"ui_mode":"simple","discouraged_weight":4,"teacher_load_unit":"hours",)"
    R"("teacher_max_hours":null,"support_spread":0,"support_min_gap":1})",
    R"("unavailabilities":[{"id":"u1","resource":"group","resource_id":"g1","day_id":"lun","period_id":"t1",)"
    R"("hard":true,"weight":0}])",
    R"("rules":[{"id":"ru1","entity_type":"teacher","entity_id":"t1","kind":"avoid_first","hard":false,)"
    R"("weight":4,"max_per_day":null}])",
};

TEST(StateSnapshot, ProjectWithoutActiveTimetable) {
  std::string out;
  serialize_state_snapshot(out, small_project());
  std::vector<std::string> members = kSetupMembers;
  members.push_back(R"("sessions":[])");
  members.push_back(R"("batches":[])");
  members.push_back(R"("schedules":[])");
  members.push_back(R"("active_schedule_editable":true)");  // no active_context member at all
  expect_members(out, members);
}

// The small project with an active timetable of a captured context, two
// batches and two timetables.
StateSnapshot project_with_portfolio() {
  StateSnapshot s = small_project();
  s.project.active_schedule_id = "h2";
  // The support t9 is not among the teachers, and the reply still carries it.
  s.sessions = {ScheduleSession{"ss1", "a1", "lun", "3:lunt1", "r1", true, SessionSource::Manual, {"t9"}}};

  BatchSummary with_context;
  with_context.id = "b1";
  with_context.created_at = "1735689600";
  with_context.label = "Generación";
  // Given with time_limit_seconds first, written with portfolio first, because a JSON object comes
  // out in key order. 30.0 keeps its fraction and 3 stays an integer.
  with_context.params = json::Value::object({{"time_limit_seconds", 30.0}, {"portfolio", 3}});
  with_context.context_id = "c1";
  with_context.context_label = "5 días × 6 franjas";
  with_context.context_is_current = false;
  with_context.setup_hash = std::string(64, 'a');
  with_context.content_hash = std::string(64, 'b');
  // Only id and created_at are set. The reply then shows null for the label, params, context and
  // hashes, and context_is_current true, the default.
  BatchSummary without_context;
  without_context.id = "b0";
  without_context.created_at = "1735600000";
  s.batches = {with_context, without_context};

  // These types are local, so the conversion functions have to be templates that work on the
  // members of the type they are given; no engine header is needed.
  struct Stats {
    int64_t wall_time_ms, num_booleans, num_constraints, seed;
  };
  struct Count {
    int64_t count;
  };
  ScheduleSummary solved;
  solved.id = "h1";
  solved.batch_id = "b1";
  solved.label = "Horario";
  solved.status = "Optimal";
  solved.objective_value = 12.0;
  solved.statistics = engine_statistics_to_json(Stats{1200, 10, 20, 7});
  solved.quality = quality_map_to_json(std::map<std::string, Count>{{"gaps", {2}}});
  solved.created_at = "1735689601";
  // A copy of h1, tied to it by parent_id. Its status, objective value, quality and statistics
  // stay unset and are written as null.
  ScheduleSummary copy;
  copy.id = "h2";
  copy.batch_id = "b1";
  copy.parent_id = "h1";
  copy.source = ScheduleSource::Fork;
  copy.label = "Horario (copia)";
  copy.favorite = true;
  copy.violations = json::Value(json::Array{json::Value::object({{"kind", "soft"}, {"label", "Evitar huecos"}})});
  copy.created_at = "1735689700";
  // The reply keeps the order of the list: h2 stays ahead of h1, though h1 has the earlier
  // created_at.
  s.schedules = {copy, solved};

  // The context's own grid is custom while ctx.setup keeps its default with a uniform grid, so a
  // writer that mixed up the two grids would be caught. Of the five fingerprints only the rules
  // one is set; the others are written as null.
  GenerationContext ctx;
  ctx.id = "c1";
  ctx.created_at = "1735689599";
  ctx.label = "5 días × 6 franjas";
  ctx.context_version_at_capture = 11;
  ctx.grid.grid_mode = GridMode::Custom;
  ctx.problem = json::Value::object({{"schema", 3}, {"meta", json::Value::object({{"name", "x"}})}});
  ctx.setup_hash = std::string(64, 'a');
  ctx.content_hash = std::string(64, 'b');
  ctx.fingerprint_rules = "0123456789abcdef";
  s.active_context = ctx;
  s.active_schedule_editable = false;
  return s;
}

TEST(StateSnapshot, ProjectWithActiveTimetableAndPortfolio) {
  const StateSnapshot s = project_with_portfolio();

  const std::string empty_grid =
      R"({"grid_mode":"custom","grid_range_start":null,"grid_range_end":null,"grid_snap_min":null,)"
      R"("block_minutes":null,"days":[],"template_slots":[],"periods":[]})";
  const std::string empty_setup_tail =
      R"("teachers":[],"groups":[],"rooms":[],"subjects":[],"activities":[],"activity_supports":[],)"
      R"("preferences":{"avoid_gaps":0,"avoid_gaps_scope":["group","teacher"],"compact_teachers":0,)"
      R"("spread_subjects":0,"spread_subjects_max_per_day":1,"avoid_first_last":0,"daily_balance":0,)"
      R"("minimize_room_changes":0,"ui_mode":"simple","discouraged_weight":4,"teacher_load_unit":"hours",)"
      R"("teacher_max_hours":null,"support_spread":0,"support_min_gap":1},"unavailabilities":[],"rules":[],)"
      R"("locks":[])";
  const std::string uniform_empty_grid =
      R"({"grid_mode":"uniform","grid_range_start":null,"grid_range_end":null,"grid_snap_min":null,)"
      R"("block_minutes":null,"days":[],"template_slots":[],"periods":[]})";

  std::vector<std::string> members = kSetupMembers;
  // 25 is the length of the searched text: 20 for the quoted name, 1 for the colon and 4 for null.
  // members is a copy, so kSetupMembers stays as it is for the other tests.
  members[0].replace(members[0].find(R"("active_schedule_id":null)"), 25, R"("active_schedule_id":"h2")");
  members.push_back(R"("sessions":[{"id":"ss1","activity_id":"a1","day_id":"lun","period_id":"3:lunt1",)"
                    R"("room_id":"r1","locked":true,"source":"manual","supports":["t9"]}])");
  members.push_back(
      R"("batches":[{"id":"b1","created_at":"1735689600","label":"Generación",)"
      R"("params":{"portfolio":3,"time_limit_seconds":30.0},"context_id":"c1","context_label":"5 días × 6 franjas",)"
      R"("context_is_current":false,"setup_hash":")" +
      std::string(64, 'a') + R"(","content_hash":")" + std::string(64, 'b') +
      R"("},{"id":"b0","created_at":"1735600000","label":null,"params":null,"context_id":null,)"
      R"("context_label":null,"context_is_current":true,"setup_hash":null,"content_hash":null}])");
  // The delimiter j is needed because "Horario (copia)" contains a parenthesis followed by a
  // quote, which would end a plain raw string.
  members.push_back(
      R"j("schedules":[{"id":"h2","batch_id":"b1","parent_id":"h1","source":"fork","label":"Horario (copia)",)j"
      R"("favorite":true,"status":null,"objective_value":null,"quality":null,"statistics":null,)"
      R"("violations":[{"kind":"soft","label":"Evitar huecos"}],"created_at":"1735689700"},)"
      R"({"id":"h1","batch_id":"b1","parent_id":null,"source":"solver","label":"Horario","favorite":false,)"
      R"("status":"Optimal","objective_value":12.0,"quality":{"gaps":{"count":2}},)"
      R"("statistics":{"num_booleans":10,"num_constraints":20,"seed":7,"wall_time_ms":1200},)"
      R"("violations":null,"created_at":"1735689601"}])");
  // A grid appears twice, once as the context's own and once inside setup. problem was built with
  // schema first and is written with meta first, by key order.
  members.push_back(R"("active_context":{"id":"c1","created_at":"1735689599","label":"5 días × 6 franjas",)"
                    R"("context_version_at_capture":11,"grid":)" +
                    empty_grid + R"(,"setup":{"grid":)" + uniform_empty_grid + "," + empty_setup_tail +
                    R"(},"problem":{"meta":{"name":"x"},"schema":3},"setup_hash":")" + std::string(64, 'a') +
                    R"(","content_hash":")" + std::string(64, 'b') +
                    R"(","fingerprint_unavailability":null,"fingerprint_preferences":null,)"
                    R"("fingerprint_rules":"0123456789abcdef","fingerprint_entities":null,"fingerprint_locks":null})");
  members.push_back(R"("active_schedule_editable":false)");

  std::string out;
  serialize_state_snapshot(out, s);
  expect_members(out, members);
}

// get_state writes each setup list once and splices the active context in as
// text written earlier; the bytes must be those of the whole snapshot written
// record by record, and the setup text those that are hashed.
TEST(StateSnapshot, ReplyFromPartsWrittenOnceIsTheSameText) {
  // Adds quotes, a newline, a backslash and a letter outside ASCII to ids and names. The extra
  // teacher also gives a list of two, so the separator inside a spliced list is covered.
  StateSnapshot escaped = project_with_portfolio();
  escaped.teachers.push_back(Teacher{"t\"2", "Ana \"la\"\n\u00f1", std::nullopt, std::nullopt, 0});
  escaped.rooms.push_back(Room{"r1", "Aula \\ 1", {"pc", "lab"}, 30, std::nullopt});
  escaped.periods.push_back(Period{"p1", "lun", "1ª", 0, 480, 535, PeriodKind::Break});
  escaped.project.grid_mode = GridMode::Custom;
  escaped.project.block_minutes = 55;
  // active_schedule_id is still h2 here: an active timetable alone does not produce an
  // active_context member.
  StateSnapshot without_context = project_with_portfolio();
  without_context.active_context.reset();
  const struct Case {
    const char* what;
    StateSnapshot snapshot;
  } cases[] = {
      {"no active timetable", small_project()},
      {"active timetable with context", project_with_portfolio()},
      {"active timetable without context", without_context},
      {"texts with escapes, custom grid", escaped},
      {"empty project", StateSnapshot{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StateSnapshot& s = c.snapshot;
    StateReplyParts parts;
    parts.setup.grid = grid_snapshot_from_parts(s.project, s.days, s.template_slots, s.periods);
    parts.setup.teachers = s.teachers;
    parts.setup.groups = s.groups;
    parts.setup.rooms = s.rooms;
    parts.setup.subjects = s.subjects;
    parts.setup.activities = s.activities;
    parts.setup.activity_supports = s.supports;
    parts.setup.preferences = s.preferences;
    parts.setup.unavailabilities = s.unavailabilities;
    parts.setup.rules = s.rules;
    parts.setup.locks = s.locks;
    // Only what is not spliced in stays in the snapshot.
    parts.snapshot.project = s.project;
    parts.snapshot.preferences = s.preferences;
    parts.snapshot.sessions = s.sessions;
    parts.snapshot.batches = s.batches;
    parts.snapshot.schedules = s.schedules;
    parts.snapshot.active_schedule_editable = s.active_schedule_editable;
    // Without a context the field stays at its default, and the reply has to leave the member out
    // as the record-by-record writer does.
    if (s.active_context) {
      auto text = std::make_shared<std::string>();
      serialize_generation_context(*text, *s.active_context);
      parts.active_context = text;
    }
    const WrittenSetup written = write_setup_once(parts.setup);
    EXPECT_EQ(written.text, write_setup_snapshot_json(parts.setup));
    EXPECT_EQ(written.hash, sha256_hex(written.text));
    std::string expected;
    serialize_state_snapshot(expected, s);
    EXPECT_EQ(write_state_reply(parts, written), expected);
  }
}

// An unchanged list is not written again; a list that changed in any member
// of any element, or only in its length, is.
TEST(StateSnapshot, SetupWrittenAgainAfterEachChange) {
  SetupSnapshot setup;
  setup.teachers = {Teacher{"t1", "Ana", std::nullopt, std::nullopt, 20}, Teacher{"t2", "Bea", "#123456", "Arte", 0}};
  setup.activities = {Activity{"a1", "g1", "s1", "t1", 3, 1, {"pc"}, std::nullopt, 1}};
  setup.grid.days = {Day{"lun", "L", "Lunes", 0, true}};
  // Each change is applied on top of the earlier ones, so the order matters: teachers[1] and
  // days[0] are edited before pop_back() and clear() remove them. The second and third rows move
  // max_hours from 0 to absent and back, and the fifth gives room_fixed an empty string in place
  // of no value, so a comparison that took such pairs as equal would fail.
  const std::function<void(SetupSnapshot&)> changes[] = {
      [](SetupSnapshot&) {},
      [](SetupSnapshot& s) { s.teachers[1].max_hours = std::nullopt; },
      [](SetupSnapshot& s) { s.teachers[1].max_hours = 0; },
      [](SetupSnapshot& s) { s.activities[0].room_required.push_back("lab"); },
      [](SetupSnapshot& s) { s.activities[0].room_fixed = ""; },
      [](SetupSnapshot& s) { s.grid.days[0].enabled = false; },
      [](SetupSnapshot& s) { s.grid.days.clear(); },
      [](SetupSnapshot& s) { s.teachers.pop_back(); },
      [](SetupSnapshot& s) { s.preferences.daily_balance = 3; },
      [](SetupSnapshot& s) { s.grid.block_minutes = 50; },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    changes[i](setup);
    // The second pass repeats the call with nothing changed, so a list reused from the first pass
    // is checked against a fresh write as well.
    for (int again = 0; again < 2; ++again) {
      const WrittenSetup written = write_setup_once(setup);
      EXPECT_EQ(written.text, write_setup_snapshot_json(setup));
      EXPECT_EQ(written.hash, setup_snapshot_hash(setup));
      EXPECT_EQ(written.teachers, json::encode_text(setup.teachers));
    }
  }
}

TEST(PortfolioRecords, StoredStatisticsAndQualityObjects) {
  struct Stats {
    int64_t wall_time_ms, num_booleans, num_constraints, seed;
  };
  struct Count {
    int64_t count;
  };
  // Members come out in key order, not in the order of declaration, so wall_time_ms moves from
  // first to last.
  EXPECT_EQ(json::to_text(engine_statistics_to_json(Stats{1200, 10, 20, 7})),
            R"({"num_booleans":10,"num_constraints":20,"seed":7,"wall_time_ms":1200})");
  EXPECT_EQ(json::to_text(quality_count_to_json(Count{3})), R"({"count":3})");
  // A vector of pairs works as well as a map; its b-first order does not survive into the text.
  std::vector<std::pair<std::string, Count>> built_b_first = {{"b", {1}}, {"a", {2}}};
  EXPECT_EQ(json::to_text(quality_map_to_json(built_b_first)), R"({"a":{"count":2},"b":{"count":1}})");
  EXPECT_EQ(json::to_text(quality_map_to_json(std::map<std::string, Count>{})), "{}");
}

TEST(PortfolioRecords, ScheduleViewLeavesOutAnAbsentContext) {
  std::string out;
  serialize_schedule_view_result(out, ScheduleViewResult{});
  EXPECT_EQ(out, R"({"sessions":[]})");
}

TEST(PortfolioRecords, StoredSourceTexts) {
  // Matching is case-sensitive, and a text that does not match, the empty one included, reads as
  // Solver instead of failing.
  EXPECT_EQ(session_source_from_text("manual"), SessionSource::Manual);
  EXPECT_EQ(session_source_from_text("Manual"), SessionSource::Solver);
  EXPECT_EQ(session_source_from_text(""), SessionSource::Solver);
  EXPECT_EQ(schedule_source_from_text("fork"), ScheduleSource::Fork);
  EXPECT_EQ(schedule_source_from_text("FORK"), ScheduleSource::Solver);
  EXPECT_EQ(session_source_text(SessionSource::Manual), "manual");
  EXPECT_EQ(schedule_source_text(ScheduleSource::Solver), "solver");
}

}  // namespace
}  // namespace vestrano
