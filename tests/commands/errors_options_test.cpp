// The mapping from core errors to command errors, their JSON form, and the
// normalisation of a generation's options on machines of several sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/commands/solve_options.h"
#include "app/state/app_error.h"

namespace vestrano {
namespace {

using state::app_error_from_core;
using state::app_error_to_json;

TEST(AppErrorMapping, EveryKindHasItsCodeAndDisplayText) {
  struct Case {
    CoreError error;
    const char* code;
    const char* message;
  };
  // Database, JSON and I/O errors all share the code "internal", so only the message tells them
  // apart. The I/O error's number 2 does not appear in its text, and an engine failure without
  // output keeps the trailing colon and space.
  const Case cases[] = {
      {CoreError::db("disk I/O error"), "internal", "error de base de datos: disk I/O error"},
      {CoreError::json("EOF while parsing"), "internal", "error de serialización: EOF while parsing"},
      {CoreError(IoError{2, "No such file"}), "internal", "error de E/S: No such file"},
      {CoreError::engine_failed(3, "boom"), "engine_failed", "el motor devolvió el código de salida 3: boom"},
      {CoreError::engine_failed(3, ""), "engine_failed", "el motor devolvió el código de salida 3: "},
      {CoreError::engine_cancelled(), "engine_cancelled", "generación cancelada por el usuario"},
      {CoreError::engine_timeout(), "engine_timeout", "el motor superó el tiempo máximo de generación"},
      {CoreError::invalid_input("x"), "invalid_input", "entrada inválida: x"},
      {CoreError::not_found("y"), "not_found", "no encontrado: y"},
      {CoreError::import_error("z"), "import", "error de importación/exportación: z"},
      {CoreError::schedule_not_editable(), "schedule_not_editable",
       "el horario pertenece a otra versión de contexto y es de solo lectura"},
  };
  for (const Case& c : cases) {
    state::AppError e = app_error_from_core(c.error);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.message);
  }
}

TEST(AppErrorMapping, JsonFormHasCodeThenMessage) {
  // The comparison is on text, so the order of the keys counts, not just their values.
  EXPECT_EQ(app_error_to_json(state::no_project()), R"({"code":"no_project","message":"no hay proyecto abierto"})");
  // The input holds real quotes and a real line break; the expected raw string holds their escaped
  // forms.
  EXPECT_EQ(app_error_to_json(state::app_error_new("internal", "a \"b\"\n")),
            R"({"code":"internal","message":"a \"b\"\n"})");
}

TEST(SolveOptionsNormalisation, TableOfCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  using commands::CoreCounts;
  struct Case {
    const char* what;
    // The values stand in the order time limit, seed, workers, portfolio and gap.
    SolveOptions in;
    CoreCounts cores;
    // Zero is kept as it is. Negative, NaN and infinite times become 30, and other times are held
    // between 1 and 600: 0.5 gives 1 and 1000 gives 600.
    double time;
    // Zero or less asks for an automatic count, which leaves cores free where it can: 8 gives 6,
    // 14 gives 12, 4 gives 3, and a single core still gives 1. A positive request is capped by the
    // cores and by 12, so 64 on 32 cores gives 12 and 8 on 2 gives 2. With no counts known,
    // automatic gives 3 and a request for 8 gives 4.
    int64_t workers;
    // Held between 1 and 20, as the rows with 0 and 50 show.
    int64_t portfolio;
    // Held between 0 and 1, with NaN read as 0.
    double gap;
  };
  const CoreCounts eight{8u, 16u};
  const Case cases[] = {
      {"zero time stays", {0.0, 1, 3, 1, 0.0}, eight, 0.0, 3, 1, 0.0},
      {"negative zero is zero", {-0.0, 1, 3, 1, 0.0}, eight, 0.0, 3, 1, 0.0},
      {"negative time", {-5.0, 1, 3, 1, 0.0}, eight, 30.0, 3, 1, 0.0},
      {"nan time", {nan, 1, 3, 1, 0.0}, eight, 30.0, 3, 1, 0.0},
      {"infinite time", {inf, 1, 3, 1, 0.0}, eight, 30.0, 3, 1, 0.0},
      {"half a second", {0.5, 1, 3, 1, 0.0}, eight, 1.0, 3, 1, 0.0},
      {"too long", {1000.0, 1, 3, 1, 0.0}, eight, 600.0, 3, 1, 0.0},
      {"portfolio 0", {60.0, 1, 3, 0, 0.0}, eight, 60.0, 3, 1, 0.0},
      {"portfolio 50", {60.0, 1, 3, 50, 0.0}, eight, 60.0, 3, 20, 0.0},
      {"auto workers, 8 cores", {60.0, 1, 0, 1, 0.0}, eight, 60.0, 6, 1, 0.0},
      {"auto workers, 2 cores", {60.0, 1, -1, 1, 0.0}, {2u, 4u}, 60.0, 1, 1, 0.0},
      {"auto workers, 1 core", {60.0, 1, 0, 1, 0.0}, {1u, 1u}, 60.0, 1, 1, 0.0},
      {"auto workers, 4 cores", {60.0, 1, 0, 1, 0.0}, {4u, 8u}, 60.0, 3, 1, 0.0},
      {"auto workers, 14 cores", {60.0, 1, 0, 1, 0.0}, {14u, 28u}, 60.0, 12, 1, 0.0},
      {"auto workers, only logical", {60.0, 1, 0, 1, 0.0}, {std::nullopt, 6u}, 60.0, 4, 1, 0.0},
      {"auto workers, nothing known", {60.0, 1, 0, 1, 0.0}, {}, 60.0, 3, 1, 0.0},
      {"64 workers on 32 cores", {60.0, 1, 64, 1, 0.0}, {32u, 64u}, 60.0, 12, 1, 0.0},
      {"3 workers on 4 cores", {60.0, 1, 3, 1, 0.0}, {4u, 8u}, 60.0, 3, 1, 0.0},
      {"8 workers on 2 cores", {60.0, 1, 8, 1, 0.0}, {2u, 2u}, 60.0, 2, 1, 0.0},
      {"8 workers, nothing known", {60.0, 1, 8, 1, 0.0}, {}, 60.0, 4, 1, 0.0},
      {"gap 2", {60.0, 1, 3, 1, 2.0}, eight, 60.0, 3, 1, 1.0},
      {"gap negative", {60.0, 1, 3, 1, -0.1}, eight, 60.0, 3, 1, 0.0},
      {"gap 0.05", {60.0, 1, 3, 1, 0.05}, eight, 60.0, 3, 1, 0.05},
      {"gap nan", {60.0, 1, 3, 1, nan}, eight, 60.0, 3, 1, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SolveOptions out = commands::normalize_solve_options(c.in, c.cores);
    EXPECT_EQ(out.time_limit_seconds, c.time);
    // Negative zero compares equal to zero, so the check above would let it through; only the sign
    // bit shows it.
    EXPECT_FALSE(std::signbit(out.time_limit_seconds));
    EXPECT_EQ(out.workers, c.workers);
    EXPECT_EQ(out.portfolio, c.portfolio);
    // Exact equality works because 0.05 passes through untouched. A NaN left in the result would
    // fail, as NaN equals nothing.
    EXPECT_EQ(out.relative_gap_limit, c.gap);
    // The seed is not normalised and must come out as it went in.
    EXPECT_EQ(out.seed, c.in.seed);
  }
}

}  // namespace
}  // namespace vestrano
