// exec into the new version.
#include "app/updater/restart.h"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace vestrano::updater {

void exec_new_version(const std::filesystem::path& program) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Nothing of this process (project file, solver pipes, sockets) may leak
  // into the new one.
  ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  ::execv(path.c_str(), argv);
  std::string line = "no se pudo iniciar la nueva versión de Vestrano (" + path + "): " + std::strerror(errno) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  ::_exit(1);
}

}  // namespace vestrano::updater
