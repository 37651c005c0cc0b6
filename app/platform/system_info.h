// Facts about the machine and the running program: processor counts and the
// folder the program was installed in (its resource folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/util/expected.h"

namespace vestrano::platform {

// Distinct physical cores (package and core id pairs); nothing when the
// system does not say.
std::optional<unsigned> physical_core_count();

// Logical processors available to this process; nothing when unknown.
std::optional<unsigned> logical_core_count();

// Physical cores, else logical processors, else nothing.
std::optional<unsigned> processor_core_count();

// The running executable's own path (/proc/self/exe) and its folder, which
// is where the program's resources are installed. The error is the system's text.
Expected<std::filesystem::path, std::string> executable_path();
Expected<std::filesystem::path, std::string> resource_folder();

}  // namespace vestrano::platform
