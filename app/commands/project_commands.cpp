// create_project, open_project, save_project_as, project_path, get_app_config:
// the one open project is replaced as a whole, never left half-swapped, and a
// failure leaves the previous project and path as they were.
#include "app/commands/project_commands.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/commands/families.h"
#include "app/commands/open_failure.h"
#include "app/resident/warmup.h"
#include "core/db/project_file.h"
#include "core/records/results.h"
#include "core/repository/crud/bulk.h"
#include "core/repository/crud/reads.h"

#ifndef VESTRANO_API_BASE_URL
// The maker's online service; a build setting (-DVESTRANO_API_BASE_URL=...).
#define VESTRANO_API_BASE_URL "https://vestrano.invalid"
#endif

namespace vestrano::commands {

namespace {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) { ++i; continue; }
    // The lead byte gives the length and the top bits of the code point. For the bytes C3 B1, C3
    // gives len 2 and cp 3, then B1 adds its low six bits: 3 * 64 + 49 = 241, U+00F1. A
    // continuation byte in lead position matches no pattern and fails.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    // Must precede the inner loop, which reads up to s[i + len - 1]; a sequence cut off at the end
    // of the text fails here.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects code points written with more bytes than they need: C0 AF decodes to 0x2F, which
    // fits in one byte.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

// Drops only the last extension, so "/datos/centro.v2.db" gives "centro.v2". A path that ends in a
// separator has an empty filename and gives no name.
std::optional<std::string> project_name_from_path(const std::string& path) {
  std::filesystem::path p(path);
  std::filesystem::path name = p.filename();
  // "." and ".." name no file and so have no stem.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string stem = name.stem().string();
  if (stem.empty() || !valid_utf8(stem)) return std::nullopt;
  return stem;
}

// Swaps connection and path while holding both mutexes, so nobody who takes them sees one
// project's connection with another's path. The project mutex comes before the path mutex, as in
// save_project_as; reversing the order in one place could deadlock.
void install_project(state::ProjectCell& project, state::PathCell& path, db::Connection conn,
                     std::string path_text) {
  // Declared outside the locked block so that the previous connection is closed after both mutexes
  // are released.
  db::Connection old;
  {
    std::lock_guard<std::mutex> project_lock(project.mutex);
    std::lock_guard<std::mutex> path_lock(path.mutex);
    if (project.connection) old = std::move(*project.connection);
    project.connection = std::move(conn);
    path.path = std::move(path_text);
  }
  old.close();
}

void spawn_engine_warmup(const state::AppHandle& app, const resident::ResidentEngine& engine) {
  // A handle without a host skips the warm-up; the project is installed either way.
  if (app.host) resident::spawn_engine_warmup(engine, app.host);
}

namespace {

Reply create_project(Call& call) {
  Args args(call);
  std::string path;
  if (!args.required("path", path)) return args.failure();

  // The generation guard is held until the function returns, so no generation can start between
  // this check and the swap.
  auto gen = state::lock_generation_idle(*call.state.generation, state::generation_active_edit);
  if (!gen) return Reply::error(gen.error());
  // The new file is created before the open project is touched, so a failure here returns with the
  // old connection and path still installed.
  auto created = db::create_project_file(path);
  if (!created) return Reply::error(state::app_error_from_core(created.error()));
  db::Connection conn = std::move(created).value();
  auto name = project_name_from_path(path);
  // The name is a nicety: a project that could not be renamed is still created.
  (void)crud::set_project_name(conn, name ? *name : std::string(kDefaultProjectName));
  install_project(*call.state.project, *call.state.project_path, std::move(conn), path);
  spawn_engine_warmup(call.app, call.state.engine);
  return Reply::null();
}

Reply open_project(Call& call) {
  Args args(call);
  std::string path;
  if (!args.required("path", path)) return args.failure();

  auto gen = state::lock_generation_idle(*call.state.generation, state::generation_active_edit);
  if (!gen) return Reply::error(gen.error());
  auto opened = db::open_project_file(path);
  if (!opened) return Reply::error(open_failure(path, opened.error()));
  db::Connection conn = std::move(opened).value();
  // Reading the project row before the swap makes a database without a usable one fail while the
  // previous project is still in place.
  auto row = crud::load_project_row(conn);
  if (!row) return Reply::error(open_failure(path, row.error()));  // conn closes here
  // Only the default name is replaced by the file's; a name already chosen is kept, and so is the
  // default when the path yields none.
  if (row->name == kDefaultProjectName) {
    if (auto name = project_name_from_path(path)) (void)crud::set_project_name(conn, *name);
  }
  install_project(*call.state.project, *call.state.project_path, std::move(conn), path);
  spawn_engine_warmup(call.app, call.state.engine);
  return Reply::null();
}

Reply save_project_as(Call& call) {
  Args args(call);
  std::string path;
  if (!args.required("path", path)) return args.failure();

  auto gen = state::lock_generation_idle(*call.state.generation, state::generation_active_edit);
  if (!gen) return Reply::error(gen.error());
  // Held from the check through the copy to the swap, so no work under this mutex can write to the
  // old file after it has been copied. That is also why the swap is written out below:
  // install_project would lock the same non-recursive mutex again.
  std::unique_lock<std::mutex> project_lock(call.state.project->mutex);
  if (!call.state.project->connection) return Reply::error(state::no_project());
  auto saved = db::save_project_as(*call.state.project->connection, path);
  if (!saved) return Reply::error(state::app_error_from_core(saved.error()));
  db::Connection old;
  {
    std::lock_guard<std::mutex> path_lock(call.state.project_path->mutex);
    // Reached only once the copy has succeeded; the earlier returns leave connection and path
    // unchanged.
    old = std::move(*call.state.project->connection);
    call.state.project->connection = std::move(saved).value();
    call.state.project_path->path = path;
  }
  // The path mutex is free again by now, but the project mutex is still held while the old
  // connection closes.
  old.close();
  return Reply::null();
}

Reply project_path(Call& call) {
  // Takes the path mutex alone, so the answer does not wait for database work that holds the
  // project.
  std::lock_guard<std::mutex> lock(call.state.project_path->mutex);
  return Reply::value(json::encode_text(call.state.project_path->path));
}

Reply get_app_config(Call&) { return Reply::value(json::encode_text(AppConfig{VESTRANO_API_BASE_URL})); }

}  // namespace

void add_project_commands(std::vector<CommandEntry>& table) {
  // Being synchronous, these commands have finished any swap of the project by the time dispatch
  // returns.
  table.push_back({"create_project", Runs::Sync, create_project});
  table.push_back({"open_project", Runs::Sync, open_project});
  table.push_back({"save_project_as", Runs::Sync, save_project_as});
  table.push_back({"project_path", Runs::Sync, project_path});
  table.push_back({"get_app_config", Runs::Sync, get_app_config});
}

}  // namespace vestrano::commands
