// Reading minisign key and signature files and checking them with libsodium.
#include "app/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace vestrano::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// A signature file is a few short lines; anything much longer is not one.
constexpr size_t kMaxSignatureFile = 8192;

bool ensure_sodium() {
  // sodium_init returns 1 when the library was already set up, hence `>= 0`. The static runs it
  // once, even with several threads, and a failure is remembered for the life of the process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  // Room for 3 bytes per 4 characters plus a remainder: 100 characters get 78 bytes, enough for
  // the 74 of a signature line.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Because `end` is passed, the decoder reports success even when it stops at a foreign
  // character. This comparison rejects such input, for example complete base64 followed by a line
  // feed.
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(length);
  return out;
}

// The lines of a small text file; a final line feed ends the last line, and a
// carriage return before a line feed is dropped (files signed on Windows).
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so the decoded buffer must stay alive while they are used. Empty
  // lines count: "a\n\n" gives "a" and "".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// substr clamps to the length of `s`, so a text shorter than the prefix compares unequal instead
// of throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

Expected<MinisignPublicKey, std::string> parse_public_key(std::string_view base64_of_file) {
  if (!ensure_sodium()) return unexpected(std::string("the signature library could not start"));
  auto file = base64_decode(base64_of_file);
  if (!file) return unexpected(std::string("the public key is not valid base64"));
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (lines.size() != 2 || !starts_with(lines[0], kUntrusted))
    return unexpected(std::string("the public key is not a minisign public key file"));
  auto raw = base64_decode(lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of Ed25519 key; the fixed offsets copied below
  // rely on this size check.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return unexpected(std::string("the public key is not an Ed25519 minisign key"));
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Expected<void, std::string> verify_signature(std::string_view data, std::string_view base64_of_signature_file,
                                             const MinisignPublicKey& key) {
  if (!ensure_sodium()) return unexpected(std::string("the signature library could not start"));
  if (base64_of_signature_file.empty()) return unexpected(std::string("the update package has no signature"));
  // The cap is applied to the encoded text, before anything is decoded: 8192 / 3 * 4 + 4 is 10924
  // characters, exactly the padded base64 of 8192 bytes.
  if (base64_of_signature_file.size() > kMaxSignatureFile / 3 * 4 + 4)
    return unexpected(std::string("the signature of the update package is not a minisign signature"));
  auto file = base64_decode(base64_of_signature_file);
  if (!file) return unexpected(std::string("the signature of the update package is not valid base64"));
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  // Four lines in fixed order: untrusted comment, package signature, trusted comment, and the
  // global signature that covers the two before it.
  if (lines.size() != 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted))
    return unexpected(std::string("the signature of the update package is not a minisign signature"));

  auto signature = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature. The pointer offsets below are in
  // range only because of this check.
  if (!signature || signature->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return unexpected(std::string("the signature of the update package is not a minisign signature"));

  const uint8_t* algorithm = signature->data();
  bool prehashed;
  // "Ed" signs the package bytes themselves, "ED" their BLAKE2b digest. Key files carry "Ed" in
  // both cases, which is why parse_public_key accepts nothing else.
  if (algorithm[0] == 'E' && algorithm[1] == 'd') prehashed = false;
  else if (algorithm[0] == 'E' && algorithm[1] == 'D') prehashed = true;
  else return unexpected(std::string("the signature of the update package uses an unknown algorithm"));

  // The id is a plain label and proves nothing by itself; comparing it first gives a clearer error
  // than a failed signature would.
  if (std::memcmp(signature->data() + 2, key.key_id.data(), 8) != 0)
    return unexpected(std::string("the update package was signed with another key than the trusted one"));

  const uint8_t* sig = signature->data() + 10;
  int verified;
  if (prehashed) {
    // The full 64-byte digest is required: BLAKE2b mixes the output length into the hash, so a
    // shorter one would not match what was signed.
    uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const uint8_t*>(data.data()), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig, digest, sizeof digest, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                           key.key.data());
  }
  if (verified != 0) return unexpected(std::string("the signature of the update package does not match its content"));

  // The trusted comment is signed together with the package signature, so
  // that it cannot be swapped for another one.
  std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed message is the 64 raw signature bytes, without algorithm and key id, followed by
  // the comment without its prefix and line ending.
  std::vector<uint8_t> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
    return unexpected(std::string("the trusted comment of the update package signature is not signed by the trusted key"));
  return {};
}

}  // namespace vestrano::updater
