// What the updater works with: the manifest address and the trusted public key
// (fixed when the program is built), the running version, the folder it may
// replace, and the caps on every transfer and on the unpacked package.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "embedded/version.h"

namespace vestrano::updater {

// The version of this program, as the about box shows it and the update
// check compares it: the program's one version constant.
inline constexpr std::string_view kRunningVersion = kVersion;
// The entry of the manifest's "platforms" object this build installs from;
// the release package is named after the same constant.
inline constexpr std::string_view kTargetPlatform = kPlatform;
// The only path an update manifest address may have.
inline constexpr std::string_view kManifestPath = "/latest/latest.json";

struct TransferLimits {
  std::size_t manifest_bytes = 1u << 20;          // 1 MiB
  std::size_t package_bytes = 256u << 20;         // 256 MiB
  long connect_timeout_seconds = 30;
  long manifest_timeout_seconds = 60;
  long package_timeout_seconds = 3600;
  // A transfer slower than this many bytes per second for `stall_seconds` is given up.
  long stall_bytes_per_second = 1024;
  long stall_seconds = 60;
  long max_redirects = 5;
};

struct UnpackLimits {
  std::size_t entries = 20000;
  std::size_t total_bytes = 1u << 30;  // 1 GiB unpacked
};

struct UpdaterSettings {
  std::string endpoint;    // https address of the manifest
  std::string public_key;  // base64 of the minisign public-key file
  // PEM file of the certificate authorities to trust; empty: the system's.
  std::string ca_file;
  std::string running_version{kRunningVersion};
  std::string target{kTargetPlatform};
  // The folder to replace; empty: the folder of the running executable.
  std::filesystem::path install_folder;
  TransferLimits transfer;
  UnpackLimits unpack;
};

// The settings compiled into the program (CMake cache variables
// VESTRANO_UPDATE_ENDPOINT and VESTRANO_UPDATE_PUBKEY, checked at configure).
UpdaterSettings built_in_settings();

// An https address with a host, the path "/latest/latest.json" and nothing
// else (no user, query or fragment). The error says what is wrong.
Expected<void, std::string> check_endpoint(std::string_view url);

}  // namespace vestrano::updater
