// Untis XML files: the lists lehrer, klassen, raeume, faecher and unterricht
// read into an ImportedProblem (no time grid), and the active timetable
// written as resolved lessons.
#pragma once

#include <string>

#include "core/io/platform.h"
#include "core/io/xml.h"

namespace vestrano::io {

// For each list only the children of its first element count. Never fails.
ImportedProblem parse_untis_xml(const XmlElement& root);

// One u line per session and teacher between the fixed head and tail.
std::string write_untis_xml(const ExportSetup& setup);

}  // namespace vestrano::io
