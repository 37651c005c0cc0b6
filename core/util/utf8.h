// UTF-8 helpers for the places that count characters: a length in Unicode
// code points, never in bytes (a day id "mié" has three characters).
#pragma once

#include <cstddef>
#include <string_view>

namespace vestrano::utf8 {

// Number of code points in a UTF-8 text: every byte that is not a
// continuation byte (10xxxxxx) starts one. Invalid sequences count each lead
// or stray byte once, so the count never exceeds the byte length.
size_t code_point_count(std::string_view text);

}  // namespace vestrano::utf8
