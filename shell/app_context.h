// Everything the window needs to know about the application, compiled in and
// gathered once per start: identity, version, package information, the
// default window icon, the front end's asset table and the access table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "embedded/asset_table.h"
#include "core/util/expected.h"
#include "shell/access_table.h"

namespace vestrano::shell {

inline constexpr std::string_view kProductName = "Vestrano";
inline constexpr std::string_view kIdentifier = "app.vestrano.desktop";
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Vestrano — Generador de horarios";
inline constexpr int kInnerWidth = 1320, kInnerHeight = 840;
inline constexpr int kMinWidth = 960, kMinHeight = 600;

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
  auto operator<=>(const SemanticVersion&) const = default;
};
// "X.Y.Z" with plain decimal parts (no pre-release or build part); nothing otherwise.
std::optional<SemanticVersion> parse_version(std::string_view text);

struct ShellConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string dev_url;   // where a development server would be; never loaded
  std::string dist_dir;  // the folder the asset table was made from
  std::vector<std::string> icons;
};

struct PackageInformation {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// 32 x 32 pixels, 8-bit RGBA, rows from the top.
struct RgbaImage {
  static constexpr uint32_t kSize = 32;
  uint32_t width = kSize, height = kSize;
  const std::array<uint8_t, kSize * kSize * 4>* pixels = nullptr;
};

struct ApplicationContext {
  ShellConfiguration configuration;
  PackageInformation package;
  RgbaImage default_icon;
  const embedded::AssetTable* assets = nullptr;
  const AccessTable* access = nullptr;
};

// The application icon's pixels (a constant of the program).
const std::array<uint8_t, RgbaImage::kSize * RgbaImage::kSize * 4>& icon_pixels();

// Builds the context. Cannot fail: every value is a constant.
ApplicationContext build_app_context(const embedded::AssetTable& assets);

// Builds the context on a thread of its own with an 8 MiB stack and waits for
// it. The error is the fatal text: "unable to create thread with 8MiB stack: ..."
// or the line about the context failing during its creation.
Expected<ApplicationContext, std::string> build_app_context_on_thread(const embedded::AssetTable& assets);

inline constexpr size_t kContextThreadStack = 8388608;

}  // namespace vestrano::shell
