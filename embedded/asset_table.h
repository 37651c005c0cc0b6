// The web front end compiled into the programs: one table of Brotli-compressed
// files, made by the build's packing tool, read by the window's URI scheme and
// by the test host. Lookups decode anew each time; nothing is cached.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrano::embedded {

// One packed file. `key` is its path inside the front end's build folder with
// a leading "/"; `stored` holds the Brotli stream of the file's `file_size` bytes.
struct AssetEntry {
  std::string_view key;
  std::string_view content_type;
  const unsigned char* stored;
  std::size_t stored_size;
  std::size_t file_size;
};

// The entries sorted by key in byte order, and the hash texts of the script
// files ("'sha256-" + base64 of the file's SHA-256 + "'").
struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> script_hashes;
};

// The table generated from the front end at build time.
const AssetTable& builtin_assets();

// A decoded file.
struct Asset {
  std::string body;
  std::string_view content_type;
};

// The entry with exactly this key, still compressed; nullptr when none.
const AssetEntry* find_entry(const AssetTable& table, std::string_view key);

// The decoded file of exactly this key. A key that is not in the table, or
// stored bytes that do not decode to the recorded size, read as absent.
std::optional<Asset> get(const AssetTable& table, std::string_view key);

// What a page served from the table may run: every script hash (the pages
// carry no inline scripts, so the page key adds none).
std::vector<std::string_view> script_hashes(const AssetTable& table, std::string_view page_key);

// A request path mapped to a key: "/" and "" name the index page.
std::string_view key_for_path(std::string_view path);

// The key of the index page.
inline constexpr std::string_view kIndexKey = "/index.html";

}  // namespace vestrano::embedded
