// The school-platform exchange as the commands use it: which platform a file
// is, reading it, saving what was read into the open project in one
// transaction, and writing the active timetable for a platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/db/sqlite.h"
#include "core/io/platform.h"
#include "core/io/xml.h"
#include "core/records/results.h"

namespace vestrano::io {

// By the root element's name only: "itaca" in it, else "untis" in it.
std::optional<Platform> detect_xml_platform(std::string_view text);

// The platform's reader over an already read tree, then the centre's name
// from the first centro element when the reader found none. Never fails.
ImportedProblem parse_platform_document(Platform platform, const XmlElement& root);
ImportedProblem parse_platform_file(Platform platform, std::string_view text);

// One deferred transaction: centre name, grid mode, with `replace` the whole
// setup and portfolio cleared (days and periods stay), then every record
// upserted in list order. The first failing store operation rolls it all back
// and is returned.
Result<ImportSummary> save_imported_problem(const db::Connection& conn, const ImportedProblem& problem,
                                            bool replace);

// Reads `content` as the platform's file and saves it. Replacing the project
// with content that holds no XML element at all is refused (Import) before
// anything is written: such a file can only be a mistake. So is, replacing
// or merging, an ITACA file whose tramos hold an impossible time or overlap
// (`itaca_time_problem`).
Result<ImportSummary> import_platform_content(const db::Connection& conn, Platform platform,
                                              std::string_view content, bool replace);

// The setup lists and the active timetable's sessions, read in that order.
Result<ExportSetup> load_export_setup(const db::Connection& conn);

std::string write_platform_xml(Platform platform, const ExportSetup& setup);

}  // namespace vestrano::io
