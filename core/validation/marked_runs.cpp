// Selection of the enabled days.
#include "core/validation/marked_runs.h"

namespace vestrano::validation {

std::vector<const Day*> group_marked_runs(const std::vector<Day>& days) {
  std::vector<const Day*> out;
  out.reserve(days.size());
  for (const Day& day : days) {
    if (day.enabled) out.push_back(&day);
  }
  return out;
}

}  // namespace vestrano::validation
