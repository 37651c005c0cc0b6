// What the user reads when a project file cannot be opened: which file, what
// is wrong with it in plain words, and the database's own words after that.
// The error's code stays the one its kind maps to.
#pragma once

#include <string>

#include "app/state/app_error.h"
#include "core/error.h"

namespace vestrano::commands {

// The command error for a failed open of `path`. Looks at the file as it is
// now (missing, a folder, empty) to tell the cases apart; reads nothing of it.
state::AppError open_failure(const std::string& path, const CoreError& error);

}  // namespace vestrano::commands
