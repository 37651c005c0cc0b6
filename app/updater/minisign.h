// Signature check of update packages in the minisign format with libsodium:
// the public key and the signature arrive as base64 of their files. A package
// passes only with the trusted key's id, a valid Ed25519 signature over the
// package (or its BLAKE2b-512 digest) and a valid signature over the trusted
// comment.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace vestrano::updater {

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// Reads the base64 of a public-key file ("untrusted comment: ..." then the
// key line). The error is a text for the log or the build.
Expected<MinisignPublicKey, std::string> parse_public_key(std::string_view base64_of_file);

// Checks `data` against the base64 of a signature file. The error is the
// text the update check reports.
Expected<void, std::string> verify_signature(std::string_view data, std::string_view base64_of_signature_file,
                                             const MinisignPublicKey& key);

}  // namespace vestrano::updater
