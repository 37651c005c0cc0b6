// libFuzzer target for the JSON text reader: any byte string must give a value
// or an error, never a crash; a value read must write back to a text that
// reads to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json/node.h"
#include "core/json/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = vestrano::json::parse(text);
  if (value) {
    std::string once = vestrano::json::to_text(*value);
    auto again = vestrano::json::parse(once);
    if (!again || vestrano::json::to_text(*again) != once) std::abort();
  }
  auto node = vestrano::json::parse_node_prefix(text);
  if (value && !node) std::abort();
  return 0;
}
