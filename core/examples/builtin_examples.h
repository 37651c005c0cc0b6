// The sixteen built-in example problems: documents stored in the program, in
// the fixed order in which the interface offers them.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records/results.h"

namespace vestrano::examples {

// The example ids in menu order.
const std::array<std::string_view, 16>& builtin_example_ids();

// The document text of the example with exactly this id (compared byte for
// byte), or none.
std::optional<std::string_view> builtin_example_by_id(std::string_view id);

// {id, name} of every example in menu order; the name is the document's
// meta "name", or the id when the document cannot be read as one.
std::vector<BuiltinExampleInfo> list_builtin_example_names();

}  // namespace vestrano::examples
