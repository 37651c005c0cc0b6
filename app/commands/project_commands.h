// The project commands' shared steps: making a connection the open project,
// and the name a new or untitled project takes from its file.
#pragma once

#include <optional>
#include <string>

#include "app/state/app_state.h"
#include "core/db/sqlite.h"

namespace vestrano::commands {

// The name every new project file starts with.
inline constexpr const char* kDefaultProjectName = "Proyecto sin título";

// The file stem of `path` (last component without its final extension) when
// there is one, it is valid UTF-8 and not empty.
std::optional<std::string> project_name_from_path(const std::string& path);

// Swaps in a newly opened connection and its path under both locks (project,
// then path), closing the previous connection. Cannot fail.
void install_project(state::ProjectCell& project, state::PathCell& path, db::Connection conn,
                     std::string path_text);

// Starts the solver warm-up in the background (nothing without a host).
void spawn_engine_warmup(const state::AppHandle& app, const resident::ResidentEngine& engine);

}  // namespace vestrano::commands
