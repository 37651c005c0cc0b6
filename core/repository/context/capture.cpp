// Capturing and reading generation contexts, the current setup's hash and
// the layer fingerprints. The capture writes one row per distinct content and
// never updates it afterwards.
#include "core/repository/context/capture.h"
#include "core/repository/context/timetable_locks.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "core/db/project_file.h"
#include "core/problem/problem.h"
#include "core/records/setup_store.h"
#include "core/repository/crud/reads.h"
#include "core/util/ids.h"
#include "core/util/sha256.h"

namespace vestrano::context {

namespace {

// Each layer's text is made by the database, one line per row; ties of the
// listed keys are settled by the row's id, so one setup gives one text.
constexpr std::string_view kUnavailabilitySql =
    "SELECT resource || ':' || resource_id || ':' || day_id || ':' || period_id || ':' || hard || ':' || weight "
    "FROM unavailability ORDER BY resource, resource_id, day_id, period_id, id";

// In SQL, joining NULL with || makes the whole line NULL, which layer_text then writes as empty. A
// nullable column therefore needs COALESCE, as teacher_max_hours has. Changing the columns or
// separators changes the fingerprint of unchanged data, so it would no longer match those stored
// with earlier contexts.
constexpr std::string_view kPreferencesSql =
    "SELECT avoid_gaps || '|' || avoid_gaps_scope || '|' || compact_teachers || '|' || spread_subjects || '|' || "
    "spread_subjects_max_per_day || '|' || avoid_first_last || '|' || daily_balance || '|' || "
    "minimize_room_changes || '|' || ui_mode || '|' || discouraged_weight || '|' || teacher_load_unit || '|' || "
    "COALESCE(teacher_max_hours, '') || '|' || support_spread || '|' || support_min_gap "
    "FROM preference_set WHERE id = 1";

// A rule without max_per_day still ends in its ":", so the number of fields stays the same.
constexpr std::string_view kRulesSql =
    "SELECT entity_type || ':' || entity_id || ':' || kind || ':' || hard || ':' || weight || ':' || "
    "COALESCE(max_per_day, '') FROM entity_rule ORDER BY entity_type, entity_id, kind, id";

constexpr std::string_view kLocksSql =
    "SELECT activity_id || ':' || day_id || ':' || period_id || ':' || COALESCE(room_id, '') "
    "FROM session_lock ORDER BY activity_id, day_id, period_id, id";

// The order of these statements is part of the fingerprint, since entities_fingerprint joins their
// texts in array order before hashing.
constexpr std::string_view kEntitySql[] = {
    "SELECT id || ':' || COALESCE(name, '') || ':' || COALESCE(department, '') || ':' || "
    "COALESCE(max_hours, '') FROM teacher ORDER BY id",
    "SELECT id || ':' || COALESCE(name, '') || ':' || COALESCE(size, '') || ':' || COALESCE(max_sessions, '') "
    "FROM grp ORDER BY id",
    "SELECT id || ':' || COALESCE(name, '') || ':' || features || ':' || COALESCE(capacity, '') || ':' || "
    "COALESCE(max_sessions, '') FROM room ORDER BY id",
    "SELECT id || ':' || COALESCE(name, '') || ':' || features || ':' || COALESCE(color, '') "
    "FROM subject ORDER BY id",
    "SELECT id || ':' || COALESCE(group_id, '') || ':' || COALESCE(subject_id, '') || ':' || "
    "COALESCE(teacher_id, '') || ':' || hours_per_week || ':' || block_size || ':' || room_required || ':' || "
    "COALESCE(room_fixed, '') FROM activity ORDER BY id",
    "SELECT activity_id || ':' || teacher_id || ':' || hours FROM activity_support "
    "ORDER BY activity_id, teacher_id, id",
};

// The rows' first column joined with "|"; NULL contributes the empty text.
Result<std::string> layer_text(const Connection& conn, std::string_view sql) {
  VESTRANO_ASSIGN(db::Statement stmt, conn.prepare(sql));
  std::string text;
  bool first = true;
  while (true) {
    VESTRANO_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    // The flag, not an empty `text`, decides on the separator: a first row of NULL followed by "a"
    // gives "|a", so the NULL row still leaves a trace.
    if (!first) text.push_back('|');
    first = false;
    db::Row row = stmt.row();
    if (!row.is_null(0)) {
      VESTRANO_ASSIGN(std::string line, row.text(0));
      text += line;
    }
  }
  return text;
}

// Decoding a captured setup, grid and problem is the costliest part of
// reading a context, and get_state reads the active one after every edit. The
// decoded forms depend on the stored texts alone (a context row is never
// changed), so the last texts decoded are kept with their decoded forms and
// reused when the same texts come again.
struct DecodedContextTexts {
  // The three texts together are the key of the kept entry and the three decoded members are its
  // value, so they must be replaced together.
  std::string setup_json;
  std::string grid_json;
  std::string problem_json;
  SetupSnapshot setup;
  GridSnapshot grid;
  json::Value problem;
};

// Takes the texts by value so that they can be moved into the kept entry after decoding. On a
// match the decoded forms are copied into `c`, so the caller may change its context without
// touching the entry.
Result<void> decode_context_texts(std::string setup_json, std::string grid_json, std::string problem_json,
                                  GenerationContext& c) {
  // One entry serves every caller in the process, whatever its connection. That works because the
  // full texts are compared rather than a context id.
  static std::mutex mutex;
  static std::optional<DecodedContextTexts> last;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (last && last->setup_json == setup_json && last->grid_json == grid_json &&
        last->problem_json == problem_json) {
      c.grid = last->grid;
      c.setup = last->setup;
      c.problem = last->problem;
      return {};
    }
  }
  // Decoding runs without the mutex, so other threads are not held up by it. Two threads may
  // decode the same texts, and the later one simply replaces the entry. A failure returns before
  // `last` is touched, but may leave `c` partly filled.
  VESTRANO_ASSIGN(c.grid, grid_snapshot_from_json(grid_json));
  VESTRANO_ASSIGN(c.setup, setup_snapshot_from_json(setup_json));
  VESTRANO_ASSIGN(c.problem, json_value_from_str(problem_json));
  std::lock_guard<std::mutex> lock(mutex);
  last = DecodedContextTexts{std::move(setup_json), std::move(grid_json), std::move(problem_json),
                             c.setup,           c.grid,               c.problem};
  return {};
}

// Columns are read by position, so these indexes must follow the SELECT list in
// load_generation_context. The fingerprints may be NULL and are read as optional; the other
// columns go through the plain readers.
Result<GenerationContext> context_from_row(const db::Row& row) {
  GenerationContext c;
  VESTRANO_ASSIGN(c.id, row.text(0));
  VESTRANO_ASSIGN(c.created_at, row.text(1));
  VESTRANO_ASSIGN(c.label, row.text(2));
  VESTRANO_ASSIGN(c.context_version_at_capture, row.integer(3));
  VESTRANO_ASSIGN(std::string grid_json, row.text(4));
  VESTRANO_ASSIGN(c.fingerprint_unavailability, row.opt_text(5));
  VESTRANO_ASSIGN(c.fingerprint_preferences, row.opt_text(6));
  VESTRANO_ASSIGN(c.fingerprint_rules, row.opt_text(7));
  VESTRANO_ASSIGN(c.fingerprint_entities, row.opt_text(8));
  VESTRANO_ASSIGN(c.fingerprint_locks, row.opt_text(9));
  VESTRANO_ASSIGN(std::string setup_json, row.text(10));
  VESTRANO_ASSIGN(std::string problem_json, row.text(11));
  VESTRANO_ASSIGN(c.setup_hash, row.text(12));
  VESTRANO_ASSIGN(c.content_hash, row.text(13));
  VESTRANO_TRY(decode_context_texts(std::move(setup_json), std::move(grid_json), std::move(problem_json), c));
  return c;
}

}  // namespace

// The 64-bit FNV-1a hash: each byte is mixed in by XOR before the multiplication, and swapping the
// two steps would give different values. The result has 16 lowercase digits, and empty text gives
// the starting value, "cbf29ce484222325". It serves to notice changes; contexts are deduplicated
// by SHA-256 instead.
std::string fnv1a_hex(std::string_view text) {
  uint64_t h = 0xcbf29ce484222325ULL;
  // Reading bytes as unsigned keeps those above 0x7F from being sign-extended, which would flip
  // the upper bits of `h`.
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;  // unsigned: wraps modulo 2^64 by definition
  }
  static const char* digits = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, lowest four bits first, so small values keep their leading zeros: 0x1f
  // would end in "001f".
  for (int i = 15; i >= 0; --i) {
    out[static_cast<size_t>(i)] = digits[h & 15];
    h >>= 4;
  }
  return out;
}

Result<std::string> fingerprint_query(const Connection& conn, std::string_view sql) {
  VESTRANO_ASSIGN(std::string text, layer_text(conn, sql));
  return fnv1a_hex(text);
}

// Each table's text is closed by a newline even when it has no rows, so six empty tables hash six
// newlines and a table's text keeps its place in the sequence.
Result<std::string> entities_fingerprint(const Connection& conn) {
  std::string all;
  for (std::string_view sql : kEntitySql) {
    VESTRANO_ASSIGN(std::string text, layer_text(conn, sql));
    all += text;
    all.push_back('\n');
  }
  return fnv1a_hex(all);
}

// Runs a separate query per layer and table, so the values describe one state only inside a
// surrounding transaction, which the capture provides.
Result<Fingerprints> compute_fingerprints(const Connection& conn) {
  Fingerprints f;
  VESTRANO_ASSIGN(f.unavailability, fingerprint_query(conn, kUnavailabilitySql));
  VESTRANO_ASSIGN(f.preferences, fingerprint_query(conn, kPreferencesSql));
  VESTRANO_ASSIGN(f.rules, fingerprint_query(conn, kRulesSql));
  VESTRANO_ASSIGN(f.entities, entities_fingerprint(conn));
  VESTRANO_ASSIGN(f.locks, fingerprint_query(conn, kLocksSql));
  return f;
}

// Opens no transaction for its three reads; a caller that needs them to agree must hold one.
Result<GridSnapshot> load_grid_snapshot(const Connection& conn, const Project& project) {
  VESTRANO_ASSIGN(std::vector<Day> days, crud::list_days(conn));
  VESTRANO_ASSIGN(std::vector<TemplateSlot> slots, crud::list_template_slots(conn));
  VESTRANO_ASSIGN(std::vector<Period> periods, crud::list_periods(conn));
  return grid_snapshot_from_parts(project, std::move(days), std::move(slots), std::move(periods));
}

Result<SetupSnapshot> load_current_setup(const Connection& conn, const Project& project) {
  return read_current_setup(conn, project);
}

Result<std::string> current_setup_hash(const Connection& conn) {
  VESTRANO_ASSIGN(std::string text, current_setup_text(conn));
  return sha256_hex(text);
}

std::string context_label(const SetupSnapshot& setup) {
  const GridSnapshot& g = setup.grid;
  // A slot without a kind counts as usable; only an explicit Break is left out.
  const auto not_break = [](const auto& p) { return !(p.kind && *p.kind == PeriodKind::Break); };
  size_t count = 0;
  // Custom grids are counted by their periods, other modes by their template slots. Six template
  // slots with one break among them give a label starting with "5 huecos".
  if (g.grid_mode == GridMode::Custom) {
    for (const Period& p : g.periods) count += not_break(p) ? 1 : 0;
  } else {
    for (const TemplateSlot& t : g.template_slots) count += not_break(t) ? 1 : 0;
  }
  std::string label = std::to_string(count);
  label += " huecos \u00b7 ";
  label += grid_mode_text(g.grid_mode);
  label += " \u00b7 ";
  if (g.block_minutes) {
    label += "bloques ";
    label += std::to_string(*g.block_minutes);
    label += " min";
  } else {
    label += "libre";
  }
  return label;
}

// Returns the id of the context holding this setup and problem, inserting a row only when there is
// none. The transaction opens before the first read, so the snapshot, the lookup, the fingerprints
// and the insert all work on one state of the project.
Result<std::string> capture_generation_context(const Connection& conn, const json::Value& problem) {
  VESTRANO_ASSIGN(db::Transaction tx, db::Transaction::begin(conn));
  VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
  VESTRANO_ASSIGN(SetupSnapshot setup, load_current_setup(conn, project));
  const std::string label = context_label(setup);
  const std::string grid_json = write_grid_snapshot_json(setup.grid);
  const std::string setup_json = write_setup_snapshot_json(setup);
  const std::string problem_json = problem::problem_text(problem);
  const std::string setup_hash = sha256_hex(setup_json);
  std::string content = setup_json;
  // The NUL marks where the setup ends and the problem begins. Without it, "ab" with "c" and "a"
  // with "bc" would hash alike.
  content.push_back('\0');
  content += problem_json;
  const std::string content_hash = sha256_hex(content);

  {
    VESTRANO_ASSIGN(db::Statement lookup,
                    conn.prepare("SELECT id, setup_json, problem_json FROM generation_context WHERE content_hash=?1"));
    VESTRANO_TRY(lookup.bind_all({content_hash}));
    VESTRANO_ASSIGN(bool found, lookup.step());
    // A reused context keeps its first id, creation time and context version, even if the
    // project's version has since moved on.
    if (found) {
      const db::Row row = lookup.row();
      VESTRANO_ASSIGN(std::string id, row.text(0));
      VESTRANO_ASSIGN(std::string stored_setup, row.text(1));
      VESTRANO_ASSIGN(std::string stored_problem, row.text(2));
      // Equal hashes alone are not enough to share a row: both stored texts must match byte for
      // byte, otherwise the capture fails rather than return a context with other content.
      if (stored_setup != setup_json || stored_problem != problem_json) {
        return unexpected(CoreError::invalid_input("colisión SHA-256 al deduplicar contexto"));
      }
      lookup = db::Statement();  // finished before the commit
      VESTRANO_TRY(tx.commit());
      return id;
    }
  }

  const std::string id = new_unique_id();
  const std::string created_at = db::now_text();
  // Computed only for a new row, but still inside the transaction, so the fingerprints describe
  // the same rows as the stored setup text.
  VESTRANO_ASSIGN(Fingerprints f, compute_fingerprints(conn));
  VESTRANO_TRY(conn.execute(
      "INSERT INTO generation_context(id, created_at, context_version_at_capture, grid_json, label, "
      "fingerprint_unavailability, fingerprint_preferences, fingerprint_rules, fingerprint_entities, "
      "fingerprint_locks, setup_json, problem_json, setup_hash, content_hash) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)",
      {id, created_at, project.context_version, grid_json, label, f.unavailability, f.preferences, f.rules,
       f.entities, f.locks, setup_json, problem_json, setup_hash, content_hash}));
  VESTRANO_TRY(tx.commit());
  return id;
}

// The lock step comes before the capture, so whatever it changes in `problem` is in the stored
// text and its hash. The caller gets that same problem along with the context id and the lock
// warnings.
Result<PreparedGeneration> prepare_generation(const Connection& conn, const SolveOptions& options) {
  VESTRANO_ASSIGN(json::Value problem, problem::build_problem(conn, options));
  VESTRANO_ASSIGN(std::vector<std::string> lock_warnings, add_active_timetable_locks(conn, problem));
  VESTRANO_ASSIGN(std::string id, capture_generation_context(conn, problem));
  return PreparedGeneration{std::move(problem), std::move(id), std::move(lock_warnings)};
}

Result<std::optional<GenerationContext>> load_generation_context(const Connection& conn, std::string_view id) {
  VESTRANO_ASSIGN(db::Statement stmt,
                  conn.prepare("SELECT id, created_at, label, context_version_at_capture, grid_json, "
                               "fingerprint_unavailability, fingerprint_preferences, fingerprint_rules, "
                               "fingerprint_entities, fingerprint_locks, setup_json, problem_json, setup_hash, "
                               "content_hash FROM generation_context WHERE id=?1"));
  VESTRANO_TRY(stmt.bind_all({id}));
  VESTRANO_ASSIGN(bool found, stmt.step());
  // An unknown id is a success holding no context; errors are kept for failing reads and decoding.
  if (!found) return std::optional<GenerationContext>();
  VESTRANO_ASSIGN(GenerationContext c, context_from_row(stmt.row()));
  return std::optional<GenerationContext>(std::move(c));
}

// Deletes each context that no schedule batch refers to, including one just captured. It must
// therefore not run between prepare_generation and the storing of the batch that uses the returned
// id.
Result<void> collect_garbage_contexts(const Connection& conn) {
  // The IS NOT NULL filter matters: with a single NULL in the list, NOT IN is never true and
  // nothing would be deleted. With no batches at all the list is empty and every context goes.
  return conn.execute(
      "DELETE FROM generation_context "
      "WHERE id NOT IN (SELECT context_id FROM schedule_batch WHERE context_id IS NOT NULL)");
}

}  // namespace vestrano::context
