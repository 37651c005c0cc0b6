// The last step of an update: replacing this process with the new version's
// program. Called by the desktop shell's restarter once the window, the event
// loop and the solver are gone.
#pragma once

#include <filesystem>

namespace vestrano::updater {

// Flushes standard output and error, marks every descriptor above standard
// error close-on-exec, and executes `program` with its own path as the only
// argument and the same environment. Does not return: when exec fails it
// writes one line to standard error and ends the process with status 1 (the
// new version is installed; the next start runs it).
[[noreturn]] void exec_new_version(const std::filesystem::path& program);

}  // namespace vestrano::updater
