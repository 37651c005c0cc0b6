// The size is looked at before reading and the read itself stops one byte
// past the cap, so no file, however it changes meanwhile, is read whole when
// it is too large. The file is opened without blocking: should a pipe take
// the place of the file after the first look, the second look refuses it.
#include "core/import_problem/problem_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/db/sqlite.h"

namespace vestrano::import_problem {

namespace {

CoreError io_text(std::string text) { return CoreError(IoError{0, std::move(text)}); }
CoreError io_errno(int err) { return CoreError(IoError::from_errno(err)); }

CoreError too_large(uint64_t size) {
  return CoreError::import_error("archivo demasiado grande (" + std::to_string(size) + " bytes; máx " +
                                 std::to_string(kMaxProblemFileBytes) + ")");
}

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::string> read_problem_file(const std::string& path) {
  // The system cannot take a name holding NUL; cut there it would name
  // another file. That is the system's refusal: Io.
  if (path.find('\0') != std::string::npos) return unexpected(io_errno(EINVAL));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return unexpected(io_errno(errno));
  if (!S_ISREG(info.st_mode)) return unexpected(io_text("no es un archivo regular"));
  if (static_cast<uint64_t>(info.st_size) > kMaxProblemFileBytes) {
    return unexpected(too_large(static_cast<uint64_t>(info.st_size)));
  }

  FileDescriptor file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file.fd < 0) return unexpected(io_errno(errno));
  return read_open_problem_file(file.fd);
}

Result<std::string> read_open_problem_file(int fd) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return unexpected(io_errno(errno));
  if (!S_ISREG(opened.st_mode)) return unexpected(io_text("no es un archivo regular"));

  // One byte beyond the cap tells a file that grew past it.
  std::string text;
  const size_t want = kMaxProblemFileBytes + 1;
  text.resize(std::min<uint64_t>(static_cast<uint64_t>(opened.st_size) + 1, want));
  size_t have = 0;
  while (have < want) {
    if (have == text.size()) text.resize(std::min<size_t>(text.size() * 2 + 4096, want));
    const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(io_errno(errno));
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (have > kMaxProblemFileBytes) {
    struct stat now {};
    uint64_t size = have;
    if (::fstat(fd, &now) == 0) size = std::max<uint64_t>(size, static_cast<uint64_t>(now.st_size));
    return unexpected(too_large(size));
  }
  text.resize(have);
  if (!db::is_valid_utf8(text)) return unexpected(io_text("el archivo no es texto UTF-8 válido"));
  return text;
}

}  // namespace vestrano::import_problem
