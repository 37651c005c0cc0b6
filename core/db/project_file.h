// The project file: create, open (with upgrade), in-memory project, save-as,
// the per-connection settings and the time text of created_at columns.
#pragma once

#include <string>
#include <string_view>

#include "core/db/sqlite.h"

namespace vestrano::db {

// A new project file at `path` (refused when anything of that name exists:
// InvalidInput "el destino ya existe: <path>"), with the full schema.
Result<Connection> create_project_file(const std::string& path);
// An existing project file, upgraded to the current schema and warmed up.
Result<Connection> open_project_file(const std::string& path);
// A configured connection on an existing file, no upgrade. Never creates.
Result<Connection> open_database_file(const std::string& path);
// cache_size, temp_store, synchronous and (on file connections) mmap_size;
// a setting SQLite refuses is skipped.
void apply_connection_pragmas(const Connection& conn, bool is_file);
// A private in-memory database with the full schema.
Result<Connection> open_memory_project();
// The bytes of an in-memory database, and a new in-memory database opened
// from such bytes (configured as open_memory_project's).
Result<std::string> memory_image(const Connection& conn);
Result<Connection> open_memory_image(std::string_view image);
// Copies the open project to `target` (through a temporary file renamed over
// the target) and returns a connection on the copy. When `target` is the open
// file itself, nothing is copied and a fresh connection is returned.
Result<Connection> save_project_as(const Connection& conn, const std::string& target);
// Whole seconds since the Unix epoch in decimal ("0" before it).
std::string now_text();

// The suffix of the temporary file of a save-as, before its nanoseconds.
inline constexpr const char* kSaveTempMarker = ".vestranotmp-";

// The file name SQLite should receive for a path, so that it is always read as
// a plain file name: a relative path starting with "file:", or the name
// ":memory:", gets "./" in front.
std::string sqlite_file_name(const std::string& path);

}  // namespace vestrano::db
