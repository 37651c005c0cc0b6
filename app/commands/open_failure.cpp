// The wording of a failed open: the file's name first, then what is wrong
// ("no se encuentra", "no es un proyecto de Vestrano o está dañado"), then
// "Detalle: " and the error as the database or the system gave it.
#include "app/commands/open_failure.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace vestrano::commands {

namespace {

namespace fs = std::filesystem;

// What a file that SQLite cannot read as a database, or a database without
// our tables, looks like from here.
bool not_a_project(const CoreError& error) {
  if (!error.is(CoreError::Kind::Db)) return false;
  const int primary = error.db_error().code & 0xff;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return true;
  return error.db_error().message.rfind("no such table:", 0) == 0;
}

}  // namespace

state::AppError open_failure(const std::string& path, const CoreError& error) {
  state::AppError out = state::app_error_from_core(error);
  const fs::path file(path);
  const std::string name = "«" + file.filename().string() + "»";
  const std::string detail = " Detalle: " + error.display();

  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (status.type() == fs::file_type::not_found) {
    std::string folder = file.parent_path().string();
    if (folder.empty()) folder = ".";
    out.message = "No se encuentra " + name + " en " + folder + "." + detail;
  } else if (status.type() == fs::file_type::directory) {
    out.message = name + " es una carpeta, no un proyecto de Vestrano." + detail;
  } else if (status.type() == fs::file_type::regular && fs::file_size(file, ec) == 0 && !ec) {
    out.message = name + " no es un proyecto de Vestrano o está dañado: el archivo está vacío." + detail;
  } else if (not_a_project(error)) {
    out.message = name + " no es un proyecto de Vestrano o está dañado." + detail;
  } else {
    out.message = "No se pudo abrir " + name + "." + detail;
  }
  return out;
}

}  // namespace vestrano::commands
