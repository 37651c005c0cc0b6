// Display and diagnostic texts of CoreError: the wording users read.
#include <gtest/gtest.h>

#include "core/error.h"

namespace vestrano {
namespace {

// One error with its two texts: display is the Spanish sentence, diagnostic a structural form that
// names the kind and its fields.
struct ErrorCase {
  CoreError error;
  const char* display;
  const char* diagnostic;
};

TEST(CoreErrorTest, DisplayAndDiagnosticTexts) {
  // The two texts treat quotes differently: for the message a "b" the display repeats it
  // untouched, while the diagnostic puts it in quotes and escapes the inner ones with backslashes.
  // An empty message still keeps the prefix with its colon and space. CoreError::db takes only a
  // message and reports code 1, and the errno value of an IoError appears under the name code.
  const ErrorCase cases[] = {
      {CoreError::db("no such table: x"), "error de base de datos: no such table: x",
       "Db(DbError { code: 1, message: \"no such table: x\" })"},
      {CoreError::json("missing field `id` at line 1 column 2"),
       "error de serialización: missing field `id` at line 1 column 2",
       "Json(JsonError(\"missing field `id` at line 1 column 2\"))"},
      {CoreError(IoError{2, "No such file or directory (os error 2)"}),
       "error de E/S: No such file or directory (os error 2)",
       "Io(IoError { code: 2, message: \"No such file or directory (os error 2)\" })"},
      {CoreError::engine_failed(-1, "x"), "el motor devolvió el código de salida -1: x",
       "EngineFailed { code: -1, stderr: \"x\" }"},
      {CoreError::engine_failed(3, "a \"b\""), "el motor devolvió el código de salida 3: a \"b\"",
       "EngineFailed { code: 3, stderr: \"a \\\"b\\\"\" }"},
      {CoreError::engine_cancelled(), "generación cancelada por el usuario", "EngineCancelled"},
      {CoreError::engine_timeout(), "el motor superó el tiempo máximo de generación", "EngineTimeout"},
      {CoreError::invalid_input(""), "entrada inválida: ", "InvalidInput(\"\")"},
      {CoreError::invalid_input("el destino ya existe: /tmp/a"), "entrada inválida: el destino ya existe: /tmp/a",
       "InvalidInput(\"el destino ya existe: /tmp/a\")"},
      {CoreError::not_found("horario"), "no encontrado: horario", "NotFound(\"horario\")"},
      {CoreError::import_error("xml"), "error de importación/exportación: xml", "Import(\"xml\")"},
      {CoreError::schedule_not_editable(),
       "el horario pertenece a otra versión de contexto y es de solo lectura", "ScheduleNotEditable"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.diagnostic(), c.diagnostic);
  }
}

TEST(CoreErrorTest, ConversionsKeepTheInnerErrorWhole) {
  // Copy-initialization from the inner error compiles only while the CoreError constructor is not
  // explicit, so these lines also guard the implicit conversion. The code 19 must survive it,
  // unlike with CoreError::db, which takes no code.
  CoreError from_db = DbError{19, "UNIQUE constraint failed: teacher.id"};
  EXPECT_EQ(from_db.kind(), CoreError::Kind::Db);
  EXPECT_EQ(from_db.db_error().code, 19);
  CoreError from_json = JsonError{"expected value at line 1 column 1"};
  EXPECT_EQ(from_json.json_error().message, "expected value at line 1 column 1");
  // Only the kind and the number are checked here, as the message from_errno gives is not
  // compared.
  CoreError from_io = IoError::from_errno(2);
  EXPECT_EQ(from_io.kind(), CoreError::Kind::Io);
  EXPECT_EQ(from_io.io_error().errno_value, 2);
}

}  // namespace
}  // namespace vestrano
