// ITACA timetable files (Comunitat Valenciana): read leniently by element and
// attribute names into an ImportedProblem, and the active timetable written
// back with the codes the file used.
#pragma once

#include <optional>
#include <string>

#include "core/io/platform.h"
#include "core/io/xml.h"

namespace vestrano::io {

// The five fixed days, one template slot per tramo, and the profesor, grupo,
// aula, materia and tarea elements anywhere in the tree. Never fails.
ImportedProblem parse_itaca_xml(const XmlElement& root);

// Why the file's tramos cannot be stored, or none: the first horainicio or
// horafin that reads as a clock time but is no time of day, the first tramo
// that does not end after it starts, or two tramos that overlap (every day
// shares them). The import refuses such a file before writing anything.
std::optional<std::string> itaca_time_problem(const XmlElement& root);

// One SESION line per session and teacher between the fixed head and tail.
std::string write_itaca_xml(const ExportSetup& setup);

}  // namespace vestrano::io
