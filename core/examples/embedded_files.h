// The example documents as the build embedded them: every file of the
// examples folder under its name without ".json". Filled by a generated source.
#pragma once

#include <string_view>
#include <vector>

namespace vestrano::examples::detail {

struct EmbeddedFile {
  std::string_view name;
  std::string_view text;
};

const std::vector<EmbeddedFile>& embedded_files();

}  // namespace vestrano::examples::detail
