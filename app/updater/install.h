// Installing an unpacked update: only over a dedicated install folder (the
// program's folder carrying our install marker), by unpacking into a sibling
// staging folder and exchanging the two in one atomic rename, so the folder
// holds either the whole old or the whole new version at every moment.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/updater/settings.h"
#include "core/util/expected.h"

namespace vestrano::updater {

// The file that marks a folder as an installation the updater may replace.
// Build trees and system folders never carry it.
inline constexpr std::string_view kInstallMarker = ".vestrano-install";

// The folder of the running executable (from /proc/self/exe).
Expected<std::filesystem::path, std::string> executable_folder();

// The configured install folder, or the executable's, checked: a real folder
// (not a link) holding the marker as a regular file. The error is Spanish,
// for the user.
Expected<std::filesystem::path, std::string> locate_install_folder(const UpdaterSettings& settings);

// Unpacks `package` into a new staging folder beside `install_folder`, calls
// `before_exchange` (which stops what runs from the old folder), exchanges
// the staging folder with the install folder, and removes the old tree.
// Returns the new program's path. Before the exchange any failure removes
// the staging folder and leaves the install folder untouched.
Expected<std::filesystem::path, std::string> install_package(std::string_view package,
                                                             const std::filesystem::path& install_folder,
                                                             const UnpackLimits& limits,
                                                             const std::function<void()>& before_exchange);

}  // namespace vestrano::updater
