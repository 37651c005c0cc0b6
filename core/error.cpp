// Display and diagnostic texts of CoreError.
#include "core/error.h"

#include <cstring>

namespace vestrano {

// Copies the `strerror` text into a string at once, since the library may reuse its buffer, and
// keeps the number beside it for `diagnostic()`. For example, `err` 2 gives "No such file or
// directory (os error 2)".
IoError IoError::from_errno(int err) {
  return IoError{err, std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"};
}

// The private constructor takes only a kind and a text, so the exit code is set afterwards. Errors
// made any other way keep code 0.
CoreError CoreError::engine_failed(int32_t code, std::string stderr_text) {
  CoreError e(Kind::EngineFailed, std::move(stderr_text));
  e.engine_code_ = code;
  return e;
}

// The switch has no default, which lets a compiler warn when a new kind lacks a case. The "?" is
// reached only by a value outside the enumeration.
const char* core_error_kind_name(CoreError::Kind kind) {
  switch (kind) {
    case CoreError::Kind::Db: return "Db";
    case CoreError::Kind::Json: return "Json";
    case CoreError::Kind::Io: return "Io";
    case CoreError::Kind::EngineFailed: return "EngineFailed";
    case CoreError::Kind::EngineCancelled: return "EngineCancelled";
    case CoreError::Kind::EngineTimeout: return "EngineTimeout";
    case CoreError::Kind::InvalidInput: return "InvalidInput";
    case CoreError::Kind::NotFound: return "NotFound";
    case CoreError::Kind::Import: return "Import";
    case CoreError::Kind::ScheduleNotEditable: return "ScheduleNotEditable";
  }
  return "?";
}

// Bytes are read as unsigned: with a signed `char`, bytes from 0x80 up would be negative, pass the
// `< 0x20` test and be escaped, breaking up UTF-8 text that now passes through unchanged.
std::string debug_quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static const char* hex = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 15];
          out += "}";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += "\"";
  return out;
}

std::string CoreError::display() const {
  switch (kind_) {
    case Kind::Db: return "error de base de datos: " + db_.message;
    case Kind::Json: return "error de serialización: " + json_.message;
    case Kind::Io: return "error de E/S: " + io_.message;
    case Kind::EngineFailed:
      return "el motor devolvió el código de salida " + std::to_string(engine_code_) + ": " + text_;
    case Kind::EngineCancelled: return "generación cancelada por el usuario";
    case Kind::EngineTimeout: return "el motor superó el tiempo máximo de generación";
    case Kind::InvalidInput: return "entrada inválida: " + text_;
    case Kind::NotFound: return "no encontrado: " + text_;
    case Kind::Import: return "error de importación/exportación: " + text_;
    case Kind::ScheduleNotEditable:
      return "el horario pertenece a otra versión de contexto y es de solo lectura";
  }
  return {};
}

// Carried texts go through `debug_quote`, so a line break in the engine's stderr appears as `\n`
// and the result stays on one line, whereas `display()` inserts them raw. For example,
// `not_found("x")` gives `NotFound("x")`.
std::string CoreError::diagnostic() const {
  std::string name = core_error_kind_name(kind_);
  switch (kind_) {
    case Kind::Db:
      return name + "(DbError { code: " + std::to_string(db_.code) + ", message: " +
             debug_quote(db_.message) + " })";
    case Kind::Json:
      return name + "(JsonError(" + debug_quote(json_.message) + "))";
    case Kind::Io:
      return name + "(IoError { code: " + std::to_string(io_.errno_value) + ", message: " +
             debug_quote(io_.message) + " })";
    case Kind::EngineFailed:
      return name + " { code: " + std::to_string(engine_code_) + ", stderr: " + debug_quote(text_) + " }";
    case Kind::InvalidInput:
    case Kind::NotFound:
    case Kind::Import:
      return name + "(" + debug_quote(text_) + ")";
    // These kinds carry no payload, so the name alone is the whole form.
    case Kind::EngineCancelled:
    case Kind::EngineTimeout:
    case Kind::ScheduleNotEditable:
      return name;
  }
  return name;
}

}  // namespace vestrano
