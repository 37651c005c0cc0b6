// The setup edits: each reads its arguments, checks a kind argument where it
// has one, passes the generation guard then the project guard, and runs one
// store operation with both locks held, so a generation cannot start halfway
// through an edit. All resolve with null; the interface then reads the state.
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/families.h"
#include "core/records/availability.h"
#include "core/records/grid.h"
#include "core/records/planning.h"
#include "core/records/preferences.h"
#include "core/records/resources.h"
#include "core/repository/crud/crud.h"

namespace vestrano::commands {

namespace {

using db::Connection;

// Guards, then `op(connection)`; the locks go in reverse order on every path.
template <class Op>
Reply edit(Call& call, Op op) {
  // Taken first and held in `gen` until the function returns. The generation's final store also
  // takes the generation lock before the project lock, so swapping these two steps could leave an
  // edit and a finishing run each waiting for the other.
  auto gen = state::lock_generation_idle(*call.state.generation, state::generation_active_edit);
  if (!gen) return Reply::error(gen.error());
  auto project = state::lock_project(*call.state.project);
  if (!project) return Reply::error(project.error());
  // Runs while `gen` and `project` are both alive, so the operation must not take either lock
  // again. Its result is only tested for failure: a value it returns is dropped, and the caller
  // gets null.
  auto r = op(project->conn());
  if (!r) return Reply::error(state::app_error_from_core(r.error()));
  return Reply::null();
}

// For commands whose whole payload is one value under `key`. `T` picks how that value is decoded
// and must be default constructible, since it is created empty before it is read.
template <class T, class Op>
Reply one_argument(Call& call, std::string_view key, Op op) {
  Args args(call);
  T value{};
  // A bad argument is answered before any lock is taken, so that reply is the same whether or not
  // a generation runs or a project is open.
  if (!args.required(key, value)) return args.failure();
  // Capturing `value` and `op` by reference works because `edit` calls the lambda before it
  // returns. A handler that moved this work to another job would have to copy them, as
  // relocate_session does.
  return edit(call, [&](const Connection& conn) { return op(conn, value); });
}

// Never builds an `Args`, so whatever the caller sends along is ignored instead of rejected.
template <class Op>
Reply no_argument(Call& call, Op op) {
  return edit(call, [&](const Connection& conn) { return op(conn); });
}

Reply set_grid_range(Call& call) {
  Args args(call);
  int64_t start = 0, end = 0;
  if (!args.required("startMin", start) || !args.required("endMin", end)) return args.failure();
  // Both ends go in one store call under one hold of the locks, so no other command can see the
  // new start beside the old end.
  return edit(call, [&](const Connection& conn) { return crud::set_grid_range(conn, start, end); });
}

Reply set_block_minutes(Call& call) {
  Args args(call);
  // Stays optional all the way to the store, so a call without `blockMinutes` arrives as an empty
  // value and not as 0.
  std::optional<int64_t> minutes;
  if (!args.optional("blockMinutes", minutes)) return args.failure();
  return edit(call, [&](const Connection& conn) { return crud::set_block_minutes(conn, minutes); });
}

Reply replace_grid(Call& call) {
  Args args(call);
  std::string mode;
  std::vector<Day> days;
  std::vector<TemplateSlot> slots;
  std::vector<Period> periods;
  // The `||` chain stops at the first argument that fails, and `failure()` then answers for that
  // one. Nothing has been locked or written at that point.
  if (!args.required("mode", mode) || !args.required("days", days) || !args.required("templateSlots", slots) ||
      !args.required("periods", periods)) {
    return args.failure();
  }
  // The mode and the three lists travel in a single call, so the grid is replaced under one hold
  // of the locks instead of through separate edits that others could run between.
  return edit(call, [&](const Connection& conn) { return crud::replace_grid(conn, mode, days, slots, periods); });
}

Reply set_availability(Call& call) {
  Args args(call);
  std::string resource, id;
  std::vector<SlotPair> hard, soft;
  if (!args.required("resource", resource) || !args.required("id", id) || !args.cells("hardSlots", hard) ||
      !args.cells("softSlots", soft)) {
    return args.failure();
  }
  // Checked before the guards: this answer comes even with no project open.
  auto kind = parse_resource_kind(resource);
  // Must stay ahead of the edit, because the lambda below dereferences `kind`.
  if (!kind) return Reply::error(state::app_error_new(state::kInvalidInput, "recurso inválido"));
  return edit(call, [&](const Connection& conn) { return crud::set_availability(conn, *kind, id, hard, soft); });
}

Reply set_entity_rules(Call& call) {
  Args args(call);
  std::string entity_type, entity_id;
  std::vector<Rule> rules;
  if (!args.required("entityType", entity_type) || !args.required("entityId", entity_id) ||
      !args.required("rules", rules)) {
    return args.failure();
  }
  // The parsed type serves only as a check; the store receives the original text, unlike
  // set_availability, which hands over the parsed kind.
  if (!parse_entity_type(entity_type)) {
    return Reply::error(state::app_error_new(state::kInvalidInput, "entity_type inválido"));
  }
  return edit(call,
              [&](const Connection& conn) { return crud::set_entity_rules(conn, entity_type, entity_id, rules); });
}

Reply add_lock(Call& call) {
  // The wrapper turns the outcome of `crud::add_lock` into a plain success or error. The return
  // type is spelled out because `return {}` gives the compiler nothing to deduce it from.
  return one_argument<SessionLock>(call, "l", [](const Connection& conn, const SessionLock& lock) -> Result<void> {
    VESTRANO_TRY(crud::add_lock(conn, lock));
    return {};
  });
}

}  // namespace

// The quoted keys are part of the contract with the caller: renaming one makes its command fail as
// a missing argument. A key has meaning only within its command, as "t" is a template slot in one
// and a teacher in another.
void add_setup_commands(std::vector<CommandEntry>& t) {
  // Records and ids in, one store operation each.
  t.push_back({"upsert_day", Runs::Sync, [](Call& c) { return one_argument<Day>(c, "d", crud::upsert_day); }});
  t.push_back({"delete_day", Runs::Sync, [](Call& c) { return one_argument<std::string>(c, "id", crud::delete_day); }});
  t.push_back({"upsert_period", Runs::Sync, [](Call& c) { return one_argument<Period>(c, "p", crud::upsert_period); }});
  t.push_back(
      {"delete_period", Runs::Sync, [](Call& c) { return one_argument<std::string>(c, "id", crud::delete_period); }});
  t.push_back({"clear_day_slots", Runs::Sync,
               [](Call& c) { return one_argument<std::string>(c, "dayId", crud::clear_day_slots); }});
  t.push_back({"upsert_template_slot", Runs::Sync,
               [](Call& c) { return one_argument<TemplateSlot>(c, "t", crud::upsert_template_slot); }});
  t.push_back({"delete_template_slot", Runs::Sync,
               [](Call& c) { return one_argument<std::string>(c, "id", crud::delete_template_slot); }});
  t.push_back({"clear_template", Runs::Sync, [](Call& c) { return no_argument(c, crud::clear_template); }});
  t.push_back({"clear_grid", Runs::Sync, [](Call& c) { return no_argument(c, crud::clear_grid); }});
  t.push_back(
      {"set_grid_mode", Runs::Sync, [](Call& c) { return one_argument<std::string>(c, "mode", crud::set_grid_mode); }});
  t.push_back({"set_grid_range", Runs::Sync, set_grid_range});
  t.push_back(
      {"set_grid_snap", Runs::Sync, [](Call& c) { return one_argument<int64_t>(c, "snapMin", crud::set_grid_snap); }});
  t.push_back({"set_block_minutes", Runs::Sync, set_block_minutes});
  t.push_back({"replace_grid", Runs::Sync, replace_grid});
  t.push_back({"upsert_teacher", Runs::Sync, [](Call& c) { return one_argument<Teacher>(c, "t", crud::upsert_teacher); }});
  t.push_back(
      {"delete_teacher", Runs::Sync, [](Call& c) { return one_argument<std::string>(c, "id", crud::delete_teacher); }});
  t.push_back({"upsert_group", Runs::Sync, [](Call& c) { return one_argument<Group>(c, "g", crud::upsert_group); }});
  t.push_back(
      {"delete_group", Runs::Sync, [](Call& c) { return one_argument<std::string>(c, "id", crud::delete_group); }});
  t.push_back({"upsert_room", Runs::Sync, [](Call& c) { return one_argument<Room>(c, "r", crud::upsert_room); }});
  t.push_back({"delete_room", Runs::Sync, [](Call& c) { return one_argument<std::string>(c, "id", crud::delete_room); }});
  t.push_back({"upsert_subject", Runs::Sync, [](Call& c) { return one_argument<Subject>(c, "s", crud::upsert_subject); }});
  t.push_back(
      {"delete_subject", Runs::Sync, [](Call& c) { return one_argument<std::string>(c, "id", crud::delete_subject); }});
  t.push_back(
      {"upsert_activity", Runs::Sync, [](Call& c) { return one_argument<Activity>(c, "a", crud::upsert_activity); }});
  t.push_back(
      {"delete_activity", Runs::Sync, [](Call& c) { return one_argument<std::string>(c, "id", crud::delete_activity); }});
  // The ids are passed on as one list in the order received, so the whole reordering is a single
  // edit.
  t.push_back({"reorder_activities", Runs::Sync,
               [](Call& c) { return one_argument<std::vector<std::string>>(c, "ids", crud::reorder_activities); }});
  t.push_back({"upsert_activity_support", Runs::Sync,
               [](Call& c) { return one_argument<ActivitySupport>(c, "s", crud::upsert_activity_support); }});
  t.push_back({"delete_activity_support", Runs::Sync,
               [](Call& c) { return one_argument<std::string>(c, "id", crud::delete_activity_support); }});
  // These two have their own handlers because they read several arguments and check a kind before
  // locking.
  t.push_back({"set_availability", Runs::Sync, set_availability});
  t.push_back({"set_entity_rules", Runs::Sync, set_entity_rules});
  t.push_back(
      {"set_preferences", Runs::Sync, [](Call& c) { return one_argument<PreferenceSet>(c, "p", crud::set_preferences); }});
  t.push_back({"add_lock", Runs::Sync, add_lock});
  t.push_back({"delete_lock", Runs::Sync, [](Call& c) { return one_argument<std::string>(c, "id", crud::delete_lock); }});
}

}  // namespace vestrano::commands
