// Platform keys, labels and the lookup by name.
#include "core/io/platform.h"

namespace vestrano::io {

// Gives each platform its key and label and finds a platform by its key. platform_from_name lowers
// ASCII letters and compares with the keys of all_platforms, so a platform absent from that list
// cannot be found by name.
std::string_view platform_key(Platform platform) { return platform == Platform::Itaca ? "itaca" : "untis"; }

std::string_view platform_label(Platform platform) {
  return platform == Platform::Itaca ? "ITACA 3 (Comunitat Valenciana)" : "Untis (XML)";
}

std::optional<Platform> platform_from_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (Platform p : all_platforms()) {
    if (lower == platform_key(p)) return p;
  }
  return std::nullopt;
}

std::vector<Platform> all_platforms() { return {Platform::Itaca, Platform::Untis}; }

}  // namespace vestrano::io
