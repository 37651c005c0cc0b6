// Lookup and decoding of the packed front end.
#include "embedded/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace vestrano::embedded {

const AssetEntry* find_entry(const AssetTable& table, std::string_view key) {
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == table.entries.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<Asset> get(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = find_entry(table, key);
  if (!entry) return std::nullopt;
  std::string body(entry->file_size, '\0');
  size_t decoded = body.size();
  // The output buffer has exactly the recorded size: a stream that is cut
  // short, corrupt, or longer than the file it claims to be fails here.
  const BrotliDecoderResult r = BrotliDecoderDecompress(entry->stored_size, entry->stored, &decoded,
                                                        reinterpret_cast<uint8_t*>(body.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->file_size) return std::nullopt;
  return Asset{std::move(body), entry->content_type};
}

std::vector<std::string_view> script_hashes(const AssetTable& table, std::string_view) {
  return {table.script_hashes.begin(), table.script_hashes.end()};
}

std::string_view key_for_path(std::string_view path) {
  if (path.empty() || path == "/") return kIndexKey;
  return path;
}

}  // namespace vestrano::embedded
