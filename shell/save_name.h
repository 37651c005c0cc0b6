// The name a save dialog's answer is stored under: the GTK chooser takes the
// name as typed, so the window adds the chosen filter's extension itself.
// Pure text work, no GUI.
#pragma once

#include <string>
#include <vector>

namespace vestrano::shell {

// `path` when its file name already ends in "." and one of `extensions`
// (letter case aside, as the filter matches) or when there is no extension to
// add; otherwise `path` with "." and the first extension appended.
std::string with_filter_extension(const std::string& path, const std::vector<std::string>& extensions);

}  // namespace vestrano::shell
