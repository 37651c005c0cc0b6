// vestrano-asset-pack: the build step that turns the front end's build folder
// into a C++ source file holding the asset table (sorted keys, Brotli-compressed
// bodies, content types, script hashes). Runs at build time only.
//
//   vestrano-asset-pack --out FILE DIST_DIR FALLBACK_DIR
//
// DIST_DIR is used when it holds an index.html; otherwise FALLBACK_DIR, the
// small built-in page that stands in until the front end has been built.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct PackedFile {
  std::string key;
  std::string content_type;
  std::string stored;
  size_t file_size = 0;
};

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string content_type_for(std::string_view key) {
  struct Kind {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},          {".svg", "image/svg+xml"},
      {".png", "image/png"},                  {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},               {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},  {".map", "application/json"},
  };
  for (const Kind& k : kinds) {
    if (ends_with(key, k.extension)) return std::string(k.type);
  }
  return "application/octet-stream";
}

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool compress(const std::string& data, std::string& out) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  out.assign(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return false;
  }
  out.resize(size);
  return true;
}

// "'sha256-" + standard base64 of the SHA-256 of the file + "'".
std::string script_hash(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(n)) + "'";
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_bytes(std::ostringstream& out, const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out << "0x" << hex[b >> 4] << hex[b & 15] << ',';
    if (i % 24 == 23) out << '\n';
  }
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vestrano-asset-pack: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::string_view(argv[1]) != "--out") {
    std::fputs("uso: vestrano-asset-pack --out FICHERO CARPETA_DIST CARPETA_DE_RESERVA\n", stderr);
    return 2;
  }
  const fs::path out_path = argv[2];
  std::error_code ec;
  fs::path source = argv[3];
  if (!fs::is_regular_file(source / "index.html", ec)) source = argv[4];
  if (!fs::is_regular_file(source / "index.html", ec)) return fail("no index.html in " + source.string());

  std::vector<PackedFile> files;
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string relative = fs::relative(it->path(), source, ec).generic_string();
    if (ec) break;
    PackedFile f;
    f.key = "/" + relative;
    std::string data;
    if (!read_file(it->path(), data)) return fail("cannot read " + it->path().string());
    if (!compress(data, f.stored)) return fail("cannot compress " + f.key);
    f.file_size = data.size();
    f.content_type = content_type_for(f.key);
    files.push_back(std::move(f));
  }
  if (ec) return fail("cannot list " + source.string() + ": " + ec.message());
  std::sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) { return a.key < b.key; });

  std::vector<std::string> hashes;
  for (const PackedFile& f : files) {
    if (!ends_with(f.key, ".js")) continue;
    std::string data;
    read_file(source / f.key.substr(1), data);
    hashes.push_back(script_hash(data));
  }

  std::ostringstream out;
  out << "// Generated at build time by vestrano-asset-pack from " << source.generic_string()
      << ".\n// Do not edit: the build writes it again when the front end changes.\n"
      << "#include \"embedded/asset_table.h\"\n\nnamespace vestrano::embedded {\nnamespace {\n\n";
  for (size_t i = 0; i < files.size(); ++i) {
    out << "// " << files[i].key << ": " << files[i].file_size << " bytes, " << files[i].stored.size()
        << " stored\nconstexpr unsigned char kStored" << i << "[] = {\n";
    write_bytes(out, files[i].stored);
    out << "\n};\n\n";
  }
  out << "constexpr AssetEntry kEntries[] = {\n";
  for (size_t i = 0; i < files.size(); ++i) {
    out << "    {" << cpp_string(files[i].key) << ", " << cpp_string(files[i].content_type) << ", kStored" << i
        << ", sizeof kStored" << i << ", " << files[i].file_size << "u},\n";
  }
  out << "};\n\n";
  if (!hashes.empty()) {
    out << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const std::string& h : hashes) out << "    " << cpp_string(h) << ",\n";
    out << "};\n";
  } else {
    out << "constexpr std::span<const std::string_view> kScriptHashes{};\n";
  }
  out << "\n}  // namespace\n\nconst AssetTable& builtin_assets() {\n"
      << "  static constexpr AssetTable table{kEntries, kScriptHashes};\n  return table;\n}\n\n"
      << "}  // namespace vestrano::embedded\n";

  const fs::path temporary = out_path.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) return fail("cannot write " + temporary.string());
  }
  fs::rename(temporary, out_path, ec);
  if (ec) return fail("cannot write " + out_path.string() + ": " + ec.message());
  return 0;
}
