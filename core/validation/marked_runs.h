// Picking the enabled days out of the stored day list: the problem builder
// and the data checks both work on these days only.
#pragma once

#include <vector>

#include "core/records/grid.h"

namespace vestrano::validation {

// The days whose `enabled` flag is set, in list order. The pointers refer
// into `days`, which must outlive them.
std::vector<const Day*> group_marked_runs(const std::vector<Day>& days);

}  // namespace vestrano::validation
