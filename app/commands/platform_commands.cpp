// The school-platform commands: import a platform file into the project,
// export the active timetable for a platform, detect a file's platform and
// list the platforms. A platform key that names nothing is refused before any
// guard; the import runs as one blocking job under both locks.
#include <optional>
#include <string>
#include <vector>

#include "app/commands/families.h"
#include "app/commands/import_job.h"
#include "core/io/exchange.h"

namespace vestrano::commands {

namespace {

state::AppError unknown_platform() { return state::app_error_new(state::kInvalidInput, "plataforma desconocida"); }

Reply import_from_platform(Call& call) {
  Args args(call);
  std::string platform_name, content;
  std::optional<bool> replace;
  if (!args.required("platform", platform_name) || !args.required("content", content) ||
      !args.optional("replace", replace)) {
    return args.failure();
  }
  auto platform = io::platform_from_name(platform_name);
  if (!platform) return Reply::error(unknown_platform());
  // The content is read only once both guards have passed.
  return run_import_job(call, [platform = *platform, content = std::move(content),
                               replace = replace.value_or(false)](const db::Connection& conn) {
    return io::import_platform_content(conn, platform, content, replace);
  });
}

Reply export_to_platform(Call& call) {
  Args args(call);
  std::string platform_name;
  if (!args.required("platform", platform_name)) return args.failure();
  auto platform = io::platform_from_name(platform_name);
  if (!platform) return Reply::error(unknown_platform());
  auto held = state::lock_project(*call.state.project);
  if (!held) return Reply::error(held.error());
  auto setup = io::load_export_setup(held->conn());
  if (!setup) return Reply::error(state::app_error_from_core(setup.error()));
  return Reply::value(json::encode_text(io::write_platform_xml(*platform, *setup)));
}

Reply detect_platform(Call& call) {
  Args args(call);
  std::string content;
  if (!args.required("content", content)) return args.failure();
  auto platform = io::detect_xml_platform(content);
  if (!platform) return Reply::null();
  return Reply::value(json::encode_text(std::string(io::platform_key(*platform))));
}

Reply list_import_platforms(Call&) {
  std::vector<std::string> keys;
  for (io::Platform p : io::all_platforms()) keys.emplace_back(io::platform_key(p));
  return Reply::value(json::encode_text(keys));
}

}  // namespace

void add_platform_commands(std::vector<CommandEntry>& t) {
  t.push_back({"import_from_platform", Runs::Async, import_from_platform});
  t.push_back({"export_to_platform", Runs::Sync, export_to_platform});
  t.push_back({"detect_platform", Runs::Sync, detect_platform});
  t.push_back({"list_import_platforms", Runs::Sync, list_import_platforms});
}

}  // namespace vestrano::commands
