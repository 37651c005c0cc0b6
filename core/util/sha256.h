// SHA-256 digests as lowercase hexadecimal text: the hash of a stored setup
// text tells whether a captured setup is still the current one.
#pragma once

#include <string>
#include <string_view>

namespace vestrano {

// Lowercase hexadecimal SHA-256 of the bytes of `data` (64 characters).
std::string sha256_hex(std::string_view data);

}  // namespace vestrano
