// Checking and unpacking update packages with libarchive and *at() calls.
#include "app/updater/package_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vestrano::updater {

namespace {

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string errno_text(int err) { return std::strerror(err); }

// The kind of one entry, decided from its header.
enum class EntryKind { File, Folder, Link };

struct CheckedEntry {
  EntryKind kind;
  std::vector<std::string> path;  // plain components, never empty, "." or ".."
  std::string link_target;
  mode_t mode = 0;
  int64_t size = 0;
};

// Splits a path into its components, dropping "." and empty ones. Nothing for
// an absolute path or one with "..".
std::optional<std::vector<std::string>> components(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

std::string unsafe(std::string_view path, std::string_view why) {
  return "the update package holds an unsafe entry " + std::string(path) + ": " + std::string(why);
}

// Opens the archive over `data`, accepting gzip-compressed tar only.
Expected<ArchivePtr, std::string> open_archive(std::string_view data) {
  ArchivePtr a(archive_read_new());
  if (!a) return unexpected(std::string("the archive reader could not start"));
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), data.data(), data.size()) != ARCHIVE_OK)
    return unexpected(std::string(kInvalidPackageText));
  return a;
}

// Reads the next header; true at a header, false at the end; an error text
// otherwise. The first header also settles the format: a tar behind gzip.
Expected<bool, std::string> next_header(archive* a, archive_entry** entry, bool first) {
  int r = archive_read_next_header(a, entry);
  bool gzip = archive_filter_count(a) == 2 && archive_filter_code(a, 0) == ARCHIVE_FILTER_GZIP;
  // An empty tar has no header to tell its format by; behind gzip it is
  // simply a package without the program.
  if (r == ARCHIVE_EOF && (!first || gzip)) return false;
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
    if (first) return unexpected(std::string(kInvalidPackageText));
    const char* why = archive_error_string(a);
    return unexpected("the update package is damaged: " + std::string(why ? why : "unreadable entry"));
  }
  if (first) {
    bool tar = (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR;
    if (!gzip || !tar) return unexpected(std::string(kInvalidPackageText));
  }
  return true;
}

// Decides whether one header may be unpacked; nothing for a "./" entry.
Expected<std::optional<CheckedEntry>, std::string> check_entry(archive_entry* entry) {
  const char* raw_name = archive_entry_pathname(entry);
  std::string name = raw_name ? raw_name : "";
  auto parts = components(name);
  if (!parts) return unexpected(unsafe(name, "absolute path or \"..\""));
  if (archive_entry_hardlink(entry)) return unexpected(unsafe(name, "hard link"));

  CheckedEntry checked;
  checked.path = std::move(*parts);
  checked.mode = archive_entry_perm(entry);
  if (checked.mode & (S_ISUID | S_ISGID)) return unexpected(unsafe(name, "setuid or setgid"));
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
      checked.kind = EntryKind::File;
      checked.size = archive_entry_size(entry);
      if (checked.size < 0) return unexpected(unsafe(name, "negative size"));
      break;
    case AE_IFDIR:
      checked.kind = EntryKind::Folder;
      break;
    case AE_IFLNK: {
      checked.kind = EntryKind::Link;
      const char* target = archive_entry_symlink(entry);
      checked.link_target = target ? target : "";
      // Links may only point down from their own folder: no absolute target
      // and no "..", so no chain of links can lead outside the package.
      auto target_parts = components(checked.link_target);
      if (checked.link_target.empty() || !target_parts)
        return unexpected(unsafe(name, "link that points outside its folder"));
      break;
    }
    default:
      return unexpected(unsafe(name, "device, pipe or socket"));
  }
  if (checked.path.empty()) {
    if (checked.kind == EntryKind::Folder) return std::optional<CheckedEntry>();
    return unexpected(unsafe(name, "empty name"));
  }
  return std::optional<CheckedEntry>(std::move(checked));
}

// Reads every header, calling `visit` on each entry that is to be unpacked,
// with the caps and the presence of the program checked on the way.
Expected<void, std::string> walk(std::string_view data, const UnpackLimits& limits,
                                 const std::function<Expected<void, std::string>(archive*, const CheckedEntry&)>& visit) {
  auto opened = open_archive(data);
  if (!opened) return unexpected(std::move(opened).error());
  archive* a = opened.value().get();
  std::size_t count = 0;
  uint64_t total = 0;
  bool program = false;
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    auto more = next_header(a, &entry, first);
    if (!more) return unexpected(std::move(more).error());
    if (!more.value()) break;
    if (++count > limits.entries)
      return unexpected("the update package holds more than " + std::to_string(limits.entries) + " entries");
    auto checked = check_entry(entry);
    if (!checked) return unexpected(std::move(checked).error());
    if (!checked.value()) continue;
    const CheckedEntry& e = *checked.value();
    if (e.kind == EntryKind::File) {
      total += static_cast<uint64_t>(e.size);
      if (total > limits.total_bytes)
        return unexpected("the update package unpacks to more than " + std::to_string(limits.total_bytes) + " bytes");
      if (e.path.size() == 1 && e.path[0] == kProgramName && (e.mode & S_IXUSR)) program = true;
    }
    auto visited = visit(a, e);
    if (!visited) return visited;
  }
  if (!program) return unexpected(std::string(kBinaryNotFoundText));
  return {};
}

// Opens (creating when asked) the folder of `path`'s first `depth` components
// below `root`, never following a link.
Expected<Fd, std::string> open_folder(int root, const std::vector<std::string>& path, size_t depth, bool create) {
  Fd current(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.ok()) return unexpected("cannot open the unpacking folder: " + errno_text(errno));
  for (size_t i = 0; i < depth; ++i) {
    if (create && ::mkdirat(current.get(), path[i].c_str(), 0755) != 0 && errno != EEXIST)
      return unexpected("cannot create folder " + path[i] + ": " + errno_text(errno));
    Fd next(::openat(current.get(), path[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok()) return unexpected(unsafe(path[i], "goes through something that is not a folder"));
    current = std::move(next);
  }
  return current;
}

std::string joined(const std::vector<std::string>& path) {
  std::string out;
  for (const auto& p : path) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

Expected<void, std::string> write_file(archive* a, int folder, const CheckedEntry& e) {
  const std::string& name = e.path.back();
  mode_t mode = e.mode & 0755;
  Fd out(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!out.ok()) return unexpected("cannot create " + joined(e.path) + ": " + errno_text(errno));
  char buffer[64 * 1024];
  int64_t written = 0;
  for (;;) {
    la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n < 0) {
      const char* why = archive_error_string(a);
      return unexpected("the update package is damaged: " + std::string(why ? why : "unreadable data"));
    }
    if (n == 0) break;
    written += n;
    if (written > e.size) return unexpected("the update package is damaged: " + joined(e.path) + " is longer than announced");
    for (la_ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.get(), buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return unexpected("cannot write " + joined(e.path) + ": " + errno_text(errno));
      }
      done += w;
    }
  }
  // The mode asked at creation is narrowed by the umask; set it exactly.
  if (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0)
    return unexpected("cannot write " + joined(e.path) + ": " + errno_text(errno));
  return {};
}

Expected<void, std::string> write_entry(archive* a, int root, const CheckedEntry& e,
                                        std::set<std::vector<std::string>>& folders) {
  bool folder_entry = e.kind == EntryKind::Folder;
  size_t depth = folder_entry ? e.path.size() : e.path.size() - 1;
  auto parent = open_folder(root, e.path, depth, true);
  if (!parent) return unexpected(std::move(parent).error());
  folders.emplace(e.path.begin(), e.path.begin() + static_cast<std::ptrdiff_t>(depth));
  switch (e.kind) {
    case EntryKind::Folder:
      if (::fchmod(parent.value().get(), (e.mode & 0755) | S_IRWXU) != 0)
        return unexpected("cannot set the mode of " + joined(e.path) + ": " + errno_text(errno));
      return {};
    case EntryKind::Link:
      if (::symlinkat(e.link_target.c_str(), parent.value().get(), e.path.back().c_str()) != 0)
        return unexpected("cannot create link " + joined(e.path) + ": " + errno_text(errno));
      return {};
    case EntryKind::File:
      return write_file(a, parent.value().get(), e);
  }
  return {};
}

}  // namespace

Expected<void, std::string> check_package(std::string_view data, const UnpackLimits& limits) {
  return walk(data, limits, [](archive*, const CheckedEntry&) -> Expected<void, std::string> { return {}; });
}

Expected<void, std::string> unpack_package(std::string_view data, const std::filesystem::path& folder,
                                           const UnpackLimits& limits) {
  auto checked = check_package(data, limits);
  if (!checked) return checked;
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.ok()) return unexpected("cannot open the unpacking folder: " + errno_text(errno));
  std::set<std::vector<std::string>> folders;  // each flushed once
  auto written = walk(data, limits, [&](archive* a, const CheckedEntry& e) { return write_entry(a, root.get(), e, folders); });
  if (!written) return written;
  // Folders last, so that every name written into them is on disk too.
  for (const auto& path : folders) {
    auto fd = open_folder(root.get(), path, path.size(), false);
    if (!fd || ::fsync(fd.value().get()) != 0) return unexpected("cannot flush the unpacked package to disk");
  }
  return {};
}

}  // namespace vestrano::updater
