// Generation contexts: sharing identical captures, hashes and fingerprints,
// the label, the collision guard, reading back and collecting.
#include <gtest/gtest.h>

#include "core/problem/problem.h"
#include "core/repository/context/context.h"
#include "core/repository/schedule/portfolio.h"
#include "core/util/sha256.h"
#include "school_fixture.h"

namespace vestrano::testing {
namespace {

// The 64-bit FNV-1a starting value, which is what a text with no bytes hashes to.
constexpr const char* kEmptyHash = "cbf29ce484222325";

// ASSERT macros can't be used in a function that returns a value, so an absent row is recorded as
// a failure and an empty context is returned in place of a dereferenced empty optional.
GenerationContext load(const db::Connection& conn, const std::string& id) {
  auto ctx = must(context::load_generation_context(conn, id));
  EXPECT_TRUE(ctx.has_value()) << id;
  return ctx ? *ctx : GenerationContext{};
}

TEST(ContextCapture, IdenticalCapturesShareOneRow) {
  db::Connection conn = school_project(false);
  auto first = must(context::prepare_generation(conn, school_options()));
  // The whole row is kept so that the second capture can be shown to leave it unchanged, beyond
  // returning the same id.
  const GenerationContext before = load(conn, first.context_id);
  auto second = must(context::prepare_generation(conn, school_options()));
  EXPECT_EQ(second.context_id, first.context_id);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM generation_context"), 1);
  EXPECT_EQ(load(conn, first.context_id), before);

  // The stored texts and hashes are the ones the solver and the setup give.
  auto texts = must(conn.query_row(
      "SELECT setup_json, problem_json, setup_hash, content_hash, grid_json FROM generation_context", {},
      [](const db::Row& r) -> Result<std::vector<std::string>> {
        // The five texts keep the order of the SELECT: setup, problem, setup hash, content hash,
        // grid. The indexes below depend on it.
        std::vector<std::string> v(5);
        for (int i = 0; i < 5; ++i) {
          VESTRANO_ASSIGN(v[static_cast<size_t>(i)], r.text(i));
        }
        return v;
      }));
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[1], problem::problem_text(first.problem));
  // The problem text must equal the data file byte for byte, so a change in how the problem is
  // written, or in the school fixture, needs that file updated too.
  EXPECT_EQ(texts[1], read_file(data_file("problem_uniform.json")));
  EXPECT_EQ(texts[2], sha256_hex(texts[0]));
  // Holds because nothing in the project has changed since the capture; the hash is worked out
  // again from the present setup.
  EXPECT_EQ(texts[2], must(context::current_setup_hash(conn)));
  // The content hash covers the setup, one zero byte and the problem. The separator keeps the
  // border between the two texts part of the hash. It is built with a length because a plain "\0"
  // literal would append nothing.
  EXPECT_EQ(texts[3], sha256_hex(texts[0] + std::string(1, '\0') + texts[1]));
  EXPECT_EQ(texts[4], write_grid_snapshot_json(before.setup.grid));
  EXPECT_EQ(before.context_version_at_capture, count(conn, "SELECT context_version FROM project"));
  EXPECT_EQ(before.label, "3 huecos \u00b7 uniform \u00b7 bloques 60 min");
}

TEST(ContextCapture, AnotherSeedGivesASecondContextOfTheSameSetup) {
  db::Connection conn = school_project(false);
  SolveOptions other = school_options();
  // The seed is the one difference between the two captures.
  other.seed = 8;
  auto a = must(context::prepare_generation(conn, school_options()));
  auto b = must(context::prepare_generation(conn, other));
  ASSERT_NE(a.context_id, b.context_id);
  const GenerationContext ca = load(conn, a.context_id);
  const GenerationContext cb = load(conn, b.context_id);
  // The seed reaches the problem text but not the setup, so the setup hash is shared and the
  // content hash, which covers both texts, differs.
  EXPECT_EQ(ca.setup_hash, cb.setup_hash);
  EXPECT_NE(ca.content_hash, cb.content_hash);
}

TEST(ContextCapture, ColourAndActivityOrderChangeHashesButNoFingerprint) {
  db::Connection conn = school_project(false);
  const GenerationContext before = load(conn, must(context::prepare_generation(conn, school_options())).context_id);
  // The upsert takes the whole teacher, so the name has to be repeated here: a different one would
  // change the entities fingerprint, as the end of this test shows.
  ASSERT_OK(crud::upsert_teacher(conn, {"t1", "Ana", "#0000ff", "Ciencias", 20}));
  ASSERT_OK(crud::reorder_activities(conn, {"a1", "a3", "a2"}));
  const GenerationContext after = load(conn, must(context::prepare_generation(conn, school_options())).context_id);
  ASSERT_NE(before.id, after.id);
  // The hashes cover the full setup text, so any edit that shows in it makes a new context. The
  // fingerprints are built from chosen columns in a fixed order, and neither the colour nor the
  // activity order is among them.
  EXPECT_NE(before.setup_hash, after.setup_hash);
  EXPECT_NE(before.content_hash, after.content_hash);
  EXPECT_EQ(before.fingerprint_unavailability, after.fingerprint_unavailability);
  EXPECT_EQ(before.fingerprint_preferences, after.fingerprint_preferences);
  EXPECT_EQ(before.fingerprint_rules, after.fingerprint_rules);
  EXPECT_EQ(before.fingerprint_entities, after.fingerprint_entities);
  EXPECT_EQ(before.fingerprint_locks, after.fingerprint_locks);

  // A teacher's name is part of the entities layer.
  ASSERT_OK(crud::upsert_teacher(conn, {"t1", "Ana María", "#0000ff", "Ciencias", 20}));
  // The colour is the same as in the previous capture, so the name alone accounts for the new
  // entities fingerprint.
  const GenerationContext renamed = load(conn, must(context::prepare_generation(conn, school_options())).context_id);
  EXPECT_NE(renamed.fingerprint_entities, after.fingerprint_entities);
  EXPECT_EQ(renamed.fingerprint_rules, after.fingerprint_rules);
}

TEST(ContextFingerprints, HashVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", kEmptyHash}, {"a", "af63dc4c8601ec8c"}, {"foobar", "85944171f73967e8"}};
  // FNV-1a mixes in the byte before it multiplies. With the two steps swapped the empty text would
  // still match, but "a" and "foobar" would not.
  for (const auto& [text, hex] : cases) EXPECT_EQ(context::fnv1a_hex(text), hex) << text;
}

TEST(ContextFingerprints, EmptyLayersAndTheLayerTexts) {
  db::Connection conn = memory_project();
  auto f = must(context::compute_fingerprints(conn));
  EXPECT_EQ(f.unavailability, kEmptyHash);
  EXPECT_EQ(f.rules, kEmptyHash);
  EXPECT_EQ(f.locks, kEmptyHash);
  // The entities text joins seven sections with newlines, so six newlines remain when all are
  // empty and the hash differs from the empty one.
  EXPECT_EQ(f.entities, context::fnv1a_hex("\n\n\n\n\n\n"));
  EXPECT_NE(f.entities, kEmptyHash);
  // The preferences text is a single line of settings, and a new project already has a value for
  // them, so this layer isn't empty either.
  EXPECT_EQ(f.preferences, context::fnv1a_hex("0|[\"group\",\"teacher\"]|0|0|1|0|0|0|simple|4|hours||0|1"));

  // The rows go in out of order on purpose for the checks below: u2 before u1, and teacher before
  // group in the rules. NULL columns are included to show how a missing value is written.
  ASSERT_OK(conn.exec(
      "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) VALUES "
      "('u2','teacher','t1','lun','p1',0,3), ('u1','teacher','t1','lun','p1',1,0), ('u3','group','g','mar','p2',1,0);"
      "INSERT INTO entity_rule(id, entity_type, entity_id, kind, hard, weight, max_per_day) VALUES "
      "('r1','teacher','t1','max_per_day',1,0,2), ('r2','group','g','avoid_first',0,5,NULL);"
      "INSERT INTO session_lock(id, activity_id, day_id, period_id, room_id) VALUES ('l1','a','lun','p1',NULL);"
      "INSERT INTO teacher(id, name, color, department, max_hours) VALUES ('t1','Ana','#fff',NULL,18);"
      "INSERT INTO activity(id, group_id, subject_id, teacher_id, hours_per_week, block_size, room_required, "
      "room_fixed) VALUES ('a', 'g', NULL, 't1', 3, 1, '[\"lab\"]', NULL);"
      "INSERT INTO activity_support(id, activity_id, teacher_id, hours, position) VALUES ('s', 'a', 't1', 2, 0);"));
  f = must(context::compute_fingerprints(conn));
  // Rows tied on the listed keys follow their ids.
  EXPECT_EQ(f.unavailability, context::fnv1a_hex("group:g:mar:p2:1:0|teacher:t1:lun:p1:1:0|teacher:t1:lun:p1:0:3"));
  // The group rule comes first although it was inserted second. Its NULL max_per_day leaves
  // nothing after the last colon.
  EXPECT_EQ(f.rules, context::fnv1a_hex("group:g:avoid_first:0:5:|teacher:t1:max_per_day:1:0:2"));
  // The lock has no room, so its text also ends in a bare colon.
  EXPECT_EQ(f.locks, context::fnv1a_hex("a:lun:p1:"));
  // Still seven sections: the teacher, three empty ones, the activity, its support teacher and a
  // last empty one. The teacher's colour #fff is absent, and the NULL department leaves two colons
  // together.
  EXPECT_EQ(f.entities, context::fnv1a_hex("t1:Ana::18\n\n\n\na:g::t1:3:1:[\"lab\"]:\na:t1:2\n"));
}

TEST(ContextLabel, CountsTeachingSlotsOfTheMode) {
  SetupSnapshot s;
  // Six slots, of which number 2 is a break. The others have no kind and count as teaching slots,
  // hence 5. With no block length set, the label ends in libre.
  for (int i = 0; i < 6; ++i) {
    s.grid.template_slots.push_back({"s" + std::to_string(i), "", i, std::nullopt, std::nullopt,
                                     i == 2 ? std::optional(PeriodKind::Break) : std::nullopt});
  }
  EXPECT_EQ(context::context_label(s), "5 huecos \u00b7 uniform \u00b7 libre");
  s.grid.block_minutes = 60;
  // The two erasures remove s0 and s1, leaving the break and three slots that count. The five
  // added below bring the total to 8, and their equal positions make no difference.
  s.grid.template_slots.erase(s.grid.template_slots.begin());
  s.grid.template_slots.erase(s.grid.template_slots.begin());
  s.grid.template_slots.push_back({"x", "", 9, std::nullopt, std::nullopt, PeriodKind::Slot});
  s.grid.template_slots.push_back({"y", "", 9, std::nullopt, std::nullopt, PeriodKind::Slot});
  s.grid.template_slots.push_back({"z", "", 9, std::nullopt, std::nullopt, PeriodKind::Slot});
  s.grid.template_slots.push_back({"w", "", 9, std::nullopt, std::nullopt, PeriodKind::Slot});
  s.grid.template_slots.push_back({"v", "", 9, std::nullopt, std::nullopt, PeriodKind::Slot});
  EXPECT_EQ(context::context_label(s), "8 huecos \u00b7 uniform \u00b7 bloques 60 min");
  // Custom: the periods of every day, disabled ones included; template ignored.
  s.grid.grid_mode = GridMode::Custom;
  // Day d2 is disabled but its period c still counts, as does a; b is a break. That makes 2, and
  // the eight template slots no longer matter.
  s.grid.days = {{"d1", "", "", 0, true}, {"d2", "", "", 1, false}};
  s.grid.periods = {{"a", "d1", "", 0, {}, {}, PeriodKind::Slot},
                    {"b", "d1", "", 1, {}, {}, PeriodKind::Break},
                    {"c", "d2", "", 0, {}, {}, std::nullopt}};
  s.grid.block_minutes.reset();
  EXPECT_EQ(context::context_label(s), "2 huecos \u00b7 custom \u00b7 libre");
}

TEST(ContextCapture, SameContentHashWithOtherTextsIsACollision) {
  db::Connection conn = school_project(false);
  const std::string id = must(context::prepare_generation(conn, school_options())).context_id;
  // Altering the stored problem while leaving content_hash alone imitates two different texts with
  // one hash, which can't be produced for real.
  ASSERT_OK(conn.execute("UPDATE generation_context SET problem_json='{}' WHERE id=?1", {id}));
  auto again = context::prepare_generation(conn, school_options());
  // A matching hash is not enough to share a row: the texts are compared as well, and a difference
  // is an error, so a batch can't end up tied to the wrong context.
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(again.error().is(CoreError::Kind::InvalidInput));
  EXPECT_EQ(again.error().text(), "colisión SHA-256 al deduplicar contexto");
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM generation_context"), 1);
  // The failed capture must close its transaction, or later writes on this connection would fall
  // inside it.
  EXPECT_FALSE(conn.in_transaction());
}

TEST(ContextLoad, UnknownIdIsNoneAndAnIncompleteSetupIsAJsonError) {
  db::Connection conn = school_project(false);
  // An unknown id is a successful call with no value, so callers have to tell it apart from an
  // error.
  EXPECT_FALSE(must(context::load_generation_context(conn, "nope")).has_value());
  const std::string id = must(context::prepare_generation(conn, school_options())).context_id;
  const GenerationContext ctx = load(conn, id);
  Project project = must(crud::load_project_row(conn));
  EXPECT_EQ(ctx.setup, must(context::load_current_setup(conn, project)));
  EXPECT_EQ(ctx.grid, ctx.setup.grid);
  // The text {} is valid JSON but lacks the fields of a setup. It must be reported as an error and
  // not read as an empty setup.
  ASSERT_OK(conn.execute("UPDATE generation_context SET setup_json='{}' WHERE id=?1", {id}));
  auto broken = context::load_generation_context(conn, id);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().is(CoreError::Kind::Json));
}

// Reading a context reuses the last decoded texts: alternating between two
// contexts of different setups must always give each its own setup.
TEST(ContextLoad, AlternatingContextsEachKeepTheirOwnSetup) {
  db::Connection conn = school_project(false);
  const std::string first = must(context::prepare_generation(conn, school_options())).context_id;
  Project project = must(crud::load_project_row(conn));
  const SetupSnapshot first_setup = must(context::load_current_setup(conn, project));
  // The colour is part of the setup text but not of the problem fingerprints, so this is a small
  // edit that still yields a second context with a different setup.
  ASSERT_OK(conn.execute("UPDATE teacher SET color='#010203'"));
  const std::string second = must(context::prepare_generation(conn, school_options())).context_id;
  const SetupSnapshot second_setup = must(context::load_current_setup(conn, project));
  ASSERT_NE(first, second);
  ASSERT_NE(first_setup, second_setup);
  // The reads run first, first, second, twice over. That covers a repeated read, a switch to the
  // other context and the return to the first one, where stale decoded texts would show.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(load(conn, first).setup, first_setup);
    EXPECT_EQ(load(conn, first).setup, first_setup);
    EXPECT_EQ(load(conn, second).setup, second_setup);
  }
}

TEST(ContextCollect, OnlyContextsNamedByABatchSurvive) {
  db::Connection conn = school_project(false);
  SolveOptions other = school_options();
  other.seed = 99;
  const std::string kept = must(context::prepare_generation(conn, school_options())).context_id;
  const std::string dropped = must(context::prepare_generation(conn, other)).context_id;
  ASSERT_OK(schedule::create_batch(conn, "Generación", std::nullopt, kept));
  // This batch adds a NULL context id. In SQL, NOT IN over a list that holds a NULL is not true
  // for any row, so a deletion written that way would leave the unused context in place.
  ASSERT_OK(schedule::create_batch(conn, "sin contexto", std::nullopt, std::nullopt));
  ASSERT_OK(context::collect_garbage_contexts(conn));
  EXPECT_TRUE(must(context::load_generation_context(conn, kept)).has_value());
  EXPECT_FALSE(must(context::load_generation_context(conn, dropped)).has_value());
}

TEST(ContextSetupHash, FollowsTheSetupText) {
  db::Connection conn = school_project(false);
  const std::string before = must(context::current_setup_hash(conn));
  const GenerationContext ctx = load(conn, must(context::prepare_generation(conn, school_options())).context_id);
  // The hash worked out before the capture equals the stored one, so taking a capture does not
  // itself alter the setup.
  EXPECT_EQ(before, ctx.setup_hash);
  ASSERT_OK(crud::upsert_teacher(conn, {"t2", "Beatriz", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_NE(must(context::current_setup_hash(conn)), before);
  ASSERT_OK(crud::upsert_teacher(conn, {"t2", "Bea", std::nullopt, std::nullopt, std::nullopt}));
  // Undoing the edit brings the old hash back: it follows the content and not a counter of
  // changes.
  EXPECT_EQ(must(context::current_setup_hash(conn)), before);
}

}  // namespace
}  // namespace vestrano::testing
