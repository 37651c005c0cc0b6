// Reading a problem-document file chosen by the user: a regular file of at
// most 8 MiB of UTF-8 text. Special files are refused before any read, so a
// pipe or a device can neither hang the import nor feed it without end.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"

namespace vestrano::import_problem {

inline constexpr uint64_t kMaxProblemFileBytes = 8388608;

// The whole text of the file at `path` (links followed). Io with the system's
// text when it cannot be reached or read, Io "no es un archivo regular" for
// anything but a regular file, Import "archivo demasiado grande (N bytes; máx
// 8388608)" when it is larger than the cap (also when it grew past the cap
// after its size was looked at), Io "el archivo no es texto UTF-8 válido".
Result<std::string> read_problem_file(const std::string& path);

// The reading part of the above on a file already opened for reading: the
// same refusals, the size taken from what the read finds, not from the size
// looked at before. The descriptor stays open.
Result<std::string> read_open_problem_file(int fd);

}  // namespace vestrano::import_problem
