// vestrano-bench-school: writes the benchmarks' large school into a new
// project file, for the page's benchmarks and for trying pages by hand.
//
//   vestrano-bench-school PATH     (PATH must not exist yet)
#include <cstdio>

#include "core/db/project_file.h"
#include "large_school.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("uso: vestrano-bench-school RUTA.vestrano\n", stderr);
    return 2;
  }
  auto conn = vestrano::db::create_project_file(argv[1]);
  if (!conn) {
    std::fprintf(stderr, "vestrano-bench-school: %s\n", conn.error().display().c_str());
    return 1;
  }
  if (auto filled = vestrano::bench::fill_large_school(conn.value()); !filled) {
    std::fprintf(stderr, "vestrano-bench-school: %s\n", filled.error().display().c_str());
    return 1;
  }
  return 0;
}
