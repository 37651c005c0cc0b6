// An independent checker of timetables: every hard rule of a problem
// document, checked on a list of placed sessions, written from the document's
// form alone so that tests and benchmarks never trust the solver's own books.
#pragma once

#include <string>
#include <vector>

#include "core/json/value.h"

namespace vestrano::checker {

// The breaches of the hard rules as readable texts; empty when the timetable
// is valid.
std::vector<std::string> hard_breaches(const json::Value& problem, const json::Value& sessions);

}  // namespace vestrano::checker
