// Helpers of the solver-interface fixture.
#include "engine_fixture.h"

#include "app/platform/process_table.h"

namespace vestrano::testing {

// Takes the state letter two characters after the last ')' in /proc/<pid>/stat, as the process
// name may contain ')' itself; an unreadable or cut-off entry counts as dead.
bool process_dead(uint32_t pid) {
  std::string text;
  if (!platform::read_proc_file("/proc/" + std::to_string(pid) + "/stat", text)) return true;
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' ||
         text[close + 2] == 'X';
}

}  // namespace vestrano::testing
