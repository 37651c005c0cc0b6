// Locating the install folder and exchanging it for the unpacked update.
#include "app/updater/install.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/updater/package_archive.h"

namespace fs = std::filesystem;

namespace vestrano::updater {

namespace {

// Finds the folder that may be replaced, then builds the new version beside it and swaps the two.
// The staging folder gets the unpacked files, the old marker and the old folder's mode, and is
// flushed to disk before the exchange, so that the swap is the last step that can fail. Staging
// sits in the same parent because a rename cannot cross file systems.
std::string not_installable(const fs::path& folder) {
  return "esta copia de Vestrano no se puede actualizar: la carpeta " + folder.string() +
         " no es una instalación de Vestrano (le falta el archivo " + std::string(kInstallMarker) + ")";
}

// Works on folders only, and flushes the folder's entries, not the contents of the files in it.
bool fsync_path(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Errors are dropped: a leftover tree does not change the outcome of the install.
void remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Carries the old marker over, so that the new version can be updated too.
Expected<void, std::string> copy_marker(const fs::path& from_folder, const fs::path& to_folder) {
  std::ifstream in(from_folder / kInstallMarker, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  fs::path target = to_folder / kInstallMarker;
  // O_NOFOLLOW makes the open fail if the package placed a link under the marker's name, instead
  // of writing through it.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return unexpected("no se pudo preparar la nueva versión: " + std::string(std::strerror(errno)));
  std::string bytes = content.str();
  // A short write counts as a failure, as does a failed flush.
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return unexpected(std::string("no se pudo preparar la nueva versión: error de escritura"));
  return {};
}

}  // namespace

Expected<fs::path, std::string> executable_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return unexpected("no se pudo saber dónde está instalado Vestrano: " + ec.message());
  return exe.parent_path();
}

Expected<fs::path, std::string> locate_install_folder(const UpdaterSettings& settings) {
  fs::path folder = settings.install_folder;
  if (folder.empty()) {
    auto exe = executable_folder();
    if (!exe) return exe;
    folder = exe.value();
  }
  folder = folder.lexically_normal();
  // A relative path is refused, and so is "/", which is absolute but has no relative part.
  if (!folder.is_absolute() || !folder.has_relative_path()) return unexpected(not_installable(folder));
  // "/opt/app/" becomes "/opt/app". With the slash kept, lstat would follow a link, and
  // install_package would get an empty folder name.
  if (folder.filename().empty()) folder = folder.parent_path();  // a trailing "/"
  struct stat st;
  // lstat does not follow a link, so a linked folder is refused here; the exchange would swap the
  // link itself, not the folder behind it.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return unexpected(not_installable(folder));
  if (::lstat((folder / kInstallMarker).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return unexpected(not_installable(folder));
  return folder;
}

Expected<fs::path, std::string> install_package(std::string_view package, const fs::path& install_folder,
                                                const UnpackLimits& limits,
                                                const std::function<void()>& before_exchange) {
  // Cheap checks first: a package that cannot be installed leaves no trace.
  auto checked = check_package(package, limits);
  if (!checked) return unexpected(std::move(checked).error());

  const fs::path parent = install_folder.parent_path();
  const std::string name = install_folder.filename().string();
  // For "/opt/app" this is "/opt/.app.update-XXXXXX"; mkdtemp replaces the X's in place, so the
  // string then holds the real name.
  std::string pattern = (parent / ("." + name + ".update-XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    return unexpected("no se pudo preparar la nueva versión junto a " + install_folder.string() + ": " +
                      std::strerror(errno));
  const fs::path staging = pattern;

  // Callers build the text before this runs, so the removal cannot disturb the errno it describes.
  auto fail = [&](std::string text) -> Expected<fs::path, std::string> {
    remove_tree(staging);
    return unexpected(std::move(text));
  };
  auto unpacked = unpack_package(package, staging, limits);
  if (!unpacked) return fail(std::move(unpacked).error());
  auto marker = copy_marker(install_folder, staging);
  if (!marker) return fail(std::move(marker).error());
  struct stat st;
  // mkdtemp creates the folder for its owner alone, so the old folder's permissions are carried
  // over; the mask drops the file type bits.
  if (::stat(install_folder.c_str(), &st) == 0) ::chmod(staging.c_str(), st.st_mode & 07777);
  if (!fsync_path(staging) || !fsync_path(parent))
    return fail("no se pudo guardar la nueva versión en el disco: " + std::string(std::strerror(errno)));

  // Nothing may keep running from the old folder once it is swapped out.
  if (before_exchange) before_exchange();

  int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return fail("no se pudo instalar la nueva versión: " + std::string(std::strerror(errno)));
  int exchanged = ::renameat2(parent_fd, staging.filename().c_str(), parent_fd, name.c_str(), RENAME_EXCHANGE);
  // Saved at once, because the fsync and close that follow may overwrite errno.
  int exchange_errno = errno;
  if (exchanged == 0) ::fsync(parent_fd);
  ::close(parent_fd);
  if (exchanged != 0)
    return fail("no se pudo instalar la nueva versión: " + std::string(std::strerror(exchange_errno)));

  // The staging name now holds the old version.
  remove_tree(staging);
  // The install folder's name now leads to the new version, so this path is the new program.
  return install_folder / kProgramName;
}

}  // namespace vestrano::updater
