// Semantic versions (major.minor.patch, optional pre-release and build parts):
// reading a version text and ordering two versions by semantic-version
// precedence, so the updater installs only what is really newer.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrano::updater {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::string build;                     // ignored by the ordering
};

// Strict reading: three numbers without leading zeros, then "-pre" and "+build"
// of [0-9A-Za-z-] identifiers. Nothing on anything else.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence order: numbers first; a pre-release sorts before its release;
// identifiers compare numerically when both are numeric, numbers before text.
// Build metadata does not take part.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

inline bool is_newer(const SemVer& candidate, const SemVer& running) {
  return compare_semver(candidate, running) == std::strong_ordering::greater;
}

}  // namespace vestrano::updater
