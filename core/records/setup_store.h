// The current setup of an open project as one snapshot, read through the
// store's setup reads in their fixed orders, with its stored text and hash.
// This is what a generation-context capture freezes and what later tells
// whether a captured setup is still the current one.
#pragma once

#include <string>

#include "core/db/sqlite.h"
#include "core/records/project.h"
#include "core/records/setup.h"

namespace vestrano {

// Reads the project row, the twelve setup lists and the preference set. The
// first failing read ends it with that read's error.
Result<SetupSnapshot> read_current_setup(const db::Connection& conn);
// The same for an already-read project row (its grid settings).
Result<SetupSnapshot> read_current_setup(const db::Connection& conn, const Project& project);

// The stored text of the current setup (the bytes that get hashed).
Result<std::string> current_setup_text(const db::Connection& conn);

}  // namespace vestrano
