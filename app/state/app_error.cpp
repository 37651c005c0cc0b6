// The mapping from core errors to command errors and the errors' JSON form.
#include "app/state/app_error.h"

#include "core/json/text.h"

namespace vestrano::state {

AppError app_error_new(std::string_view code, std::string_view message) {
  // Both views are copied into owned strings, so the caller's buffers need not outlive the error.
  return AppError{std::string(code), std::string(message)};
}

AppError app_error_from_core(const CoreError& error) {
  // This start value covers a kind that no case names. With no default label, compilers that check
  // enum switches can warn when a new kind is left out.
  std::string_view code = kInternal;
  switch (error.kind()) {
    case CoreError::Kind::Db:
    case CoreError::Kind::Json:
    // Three kinds share one code, so only the message can still tell them apart.
    case CoreError::Kind::Io: code = kInternal; break;
    case CoreError::Kind::EngineFailed: code = kEngineFailed; break;
    case CoreError::Kind::EngineCancelled: code = kEngineCancelled; break;
    case CoreError::Kind::EngineTimeout: code = kEngineTimeout; break;
    case CoreError::Kind::InvalidInput: code = kInvalidInput; break;
    case CoreError::Kind::NotFound: code = kNotFound; break;
    case CoreError::Kind::Import: code = kImport; break;
    case CoreError::Kind::ScheduleNotEditable: code = kScheduleNotEditable; break;
  }
  return AppError{std::string(code), error.display()};
}

std::string app_error_to_json(const AppError& error) {
  std::string out = "{\"code\":";
  // The quotes around each value come from write_string; only the keys are quoted by hand here.
  json::write_string(out, error.code);
  out += ",\"message\":";
  json::write_string(out, error.message);
  out.push_back('}');
  return out;
}

AppError generation_active_edit() {
  return app_error_new(kGenerationActive, "no se puede modificar el proyecto durante la generación");
}

// Same code as generation_active_edit: a caller matching on the code sees no difference, only the
// message differs.
AppError generation_active_job() { return app_error_new(kGenerationActive, "ya hay una generación en curso"); }

AppError no_project() { return app_error_new(kNoProject, "no hay proyecto abierto"); }

}  // namespace vestrano::state
