// Code-point counting for texts whose length is shown or encoded in characters.
#include "core/util/utf8.h"

namespace vestrano::utf8 {

size_t code_point_count(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace vestrano::utf8
