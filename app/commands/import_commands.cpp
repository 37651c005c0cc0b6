// The problem-document imports (a user's file, a built-in example), the list
// of built-in examples and the check before a generation. Value checks come
// before any guard; the imports run as one blocking job under both locks.
#include <optional>
#include <string>
#include <vector>

#include "app/commands/families.h"
#include "app/commands/import_job.h"
#include "core/examples/builtin_examples.h"
#include "core/import_problem/import.h"
#include "core/import_problem/problem_file.h"
#include "core/validation/validate.h"

namespace vestrano::commands {

namespace {

// An absent or null "replace" counts as false. The path and the flag are moved into the operation,
// which therefore refers to nothing in this function's frame.
Reply import_problem_file(Call& call) {
  Args args(call);
  std::string path;
  std::optional<bool> replace;
  if (!args.required("path", path) || !args.optional("replace", replace)) return args.failure();
  return run_import_job(call, [path = std::move(path), replace = replace.value_or(false)](
                                  const db::Connection& conn) -> Result<ImportSummary> {
    // Reading inside the operation puts it after both guards: if a generation is running or the
    // project guard refuses, that error is the answer and the file is not opened.
    VESTRANO_ASSIGN(std::string text, import_problem::read_problem_file(path));
    return import_problem::import_problem_document(conn, text, replace);
  });
}

Reply import_builtin_example(Call& call) {
  Args args(call);
  std::string id;
  std::optional<bool> replace;
  if (!args.required("id", id) || !args.optional("replace", replace)) return args.failure();
  // The id is looked up before the job starts, so an unknown one is rejected without taking a lock
  // or using the blocking pool.
  auto text = examples::builtin_example_by_id(id);
  if (!text) return Reply::error(state::app_error_new(state::kInvalidInput, "caso típico desconocido: " + id));
  return run_import_job(call, [text = std::string(*text), replace = replace.value_or(false)](
                                  const db::Connection& conn) {
    return import_problem::import_problem_document(conn, text, replace);
  });
}

Reply list_builtin_examples(Call&) {
  return Reply::value(json::encode_text(examples::list_builtin_example_names()));
}

// Problems found in the data are a successful reply carrying the list; the call is rejected only
// when the guard or the check itself fails. The guard lives until the return, so the connection
// stays held while the issues are gathered. The generation state is not consulted.
Reply validate_data(Call& call) {
  auto held = state::lock_project(*call.state.project);
  if (!held) return Reply::error(held.error());
  auto issues = validation::validate_setup(held->conn());
  if (!issues) return Reply::error(state::app_error_from_core(issues.error()));
  return Reply::value(json::encode_text(issues.value()));
}

}  // namespace

void add_import_commands(std::vector<CommandEntry>& t) {
  // The imports are asynchronous because run_import_job makes its caller wait for the blocking
  // pool.
  t.push_back({"import_problem_file", Runs::Async, import_problem_file});
  t.push_back({"import_builtin_example", Runs::Async, import_builtin_example});
  t.push_back({"list_builtin_examples", Runs::Sync, list_builtin_examples});
  t.push_back({"validate_data", Runs::Sync, validate_data});
}

}  // namespace vestrano::commands
