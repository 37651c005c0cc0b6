// Unpacking an update package (a gzip-compressed tar held in memory) into an
// empty folder. The whole archive is checked before anything is written: only
// plain files, folders and links that stay inside, no absolute paths, no "..",
// no devices, no setuid or setgid bits, capped entry count and unpacked size,
// and the program `vestrano` at the top. Nothing written ever follows a link.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/updater/settings.h"
#include "core/util/expected.h"

namespace vestrano::updater {

inline constexpr std::string_view kInvalidPackageText = "invalid updater binary format";
inline constexpr std::string_view kBinaryNotFoundText = "binary for the current target not found in the archive";
// The program the package must carry at its top level.
inline constexpr std::string_view kProgramName = "vestrano";

// Reads the archive without writing: its format, every entry and the caps.
Expected<void, std::string> check_package(std::string_view data, const UnpackLimits& limits);

// check_package, then writes every entry under `folder` (an existing empty
// folder) and flushes files and folders to disk. On an error the folder may
// hold part of the package; the caller removes it.
Expected<void, std::string> unpack_package(std::string_view data, const std::filesystem::path& folder,
                                           const UnpackLimits& limits);

}  // namespace vestrano::updater
