// Ids that the program makes itself: for new generation contexts, timetables,
// locks, availability marks and rules sent without an id.
#pragma once

#include <cstdint>
#include <string>

namespace vestrano {

// The lowercase hexadecimal of the nanoseconds since the Unix epoch (0 before
// it), followed directly by the lowercase hexadecimal of a process-wide counter
// taken and raised atomically, so two ids made in the same nanosecond, on any
// thread, still differ. Never fails.
std::string new_unique_id();

// The two parts, for callers that already hold them (and for tests).
std::string unique_id_from(uint64_t nanos, uint64_t counter);

}  // namespace vestrano
