// Adding the save filter's extension to a name typed without it.
#include "shell/save_name.h"

#include <algorithm>
#include <cctype>

namespace vestrano::shell {

namespace {

bool ends_with_ignoring_case(const std::string& text, const std::string& tail) {
  if (tail.size() > text.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

std::string with_filter_extension(const std::string& path, const std::vector<std::string>& extensions) {
  std::vector<std::string> usable;
  for (const std::string& ext : extensions) {
    // "*" or an empty entry filters nothing: there is nothing to add for it.
    if (ext.empty() || ext.find_first_of("*?[/") != std::string::npos) return path;
    usable.push_back(ext);
  }
  if (usable.empty() || path.empty() || path.back() == '/') return path;
  const std::string name = path.substr(path.rfind('/') + 1);
  for (const std::string& ext : usable) {
    // The name must be more than the extension: ".vestrano" alone is a hidden
    // file with no name.
    if (name.size() > ext.size() + 1 && ends_with_ignoring_case(name, "." + ext)) return path;
  }
  return path + "." + usable.front();
}

}  // namespace vestrano::shell
