// CoreError: the one error type of the core library. Store, JSON, generation,
// relocation and import operations return a result or exactly one of these; the
// command layer turns it into the {code, message} object the interface shows.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "core/util/expected.h"

namespace vestrano {

// A failure reported by SQLite or by our statement layer over it.
struct DbError {
  int code = 1;           // SQLite result code (primary or extended), 1 when not from SQLite
  std::string message;    // SQLite's own description, or ours
};

// A failure of the JSON layer; the message already carries the position when
// it comes from a stored text ("... at line L column C").
struct JsonError {
  std::string message;
};

// A failure the operating system reported for a file operation.
struct IoError {
  int errno_value = 0;
  std::string message;
  static IoError from_errno(int err);
};

class CoreError {
 public:
  enum class Kind {
    Db,
    Json,
    Io,
    EngineFailed,
    EngineCancelled,
    EngineTimeout,
    InvalidInput,
    NotFound,
    Import,
    ScheduleNotEditable,
  };

  CoreError(DbError e) : kind_(Kind::Db), db_(std::move(e)) {}
  CoreError(JsonError e) : kind_(Kind::Json), json_(std::move(e)) {}
  CoreError(IoError e) : kind_(Kind::Io), io_(std::move(e)) {}

  static CoreError engine_failed(int32_t code, std::string stderr_text);
  static CoreError engine_cancelled() { return CoreError(Kind::EngineCancelled); }
  static CoreError engine_timeout() { return CoreError(Kind::EngineTimeout); }
  static CoreError invalid_input(std::string text) { return CoreError(Kind::InvalidInput, std::move(text)); }
  static CoreError not_found(std::string text) { return CoreError(Kind::NotFound, std::move(text)); }
  static CoreError import_error(std::string text) { return CoreError(Kind::Import, std::move(text)); }
  static CoreError schedule_not_editable() { return CoreError(Kind::ScheduleNotEditable); }
  static CoreError db(std::string message, int code = 1) { return CoreError(DbError{code, std::move(message)}); }
  static CoreError json(std::string message) { return CoreError(JsonError{std::move(message)}); }

  Kind kind() const { return kind_; }
  bool is(Kind k) const { return kind_ == k; }

  // The Spanish text users read.
  std::string display() const;
  // The one-line form written to standard error, e.g. InvalidInput("x").
  std::string diagnostic() const;

  const DbError& db_error() const { return db_; }
  const JsonError& json_error() const { return json_; }
  const IoError& io_error() const { return io_; }
  int32_t engine_code() const { return engine_code_; }
  // The text carried by InvalidInput, NotFound, Import, or the stderr of EngineFailed.
  const std::string& text() const { return text_; }

 private:
  explicit CoreError(Kind k, std::string text = {}) : kind_(k), text_(std::move(text)) {}

  Kind kind_;
  DbError db_;
  JsonError json_;
  IoError io_;
  int32_t engine_code_ = 0;
  std::string text_;
};

template <class T>
using Result = Expected<T, CoreError>;

// The variant names in declaration order, as the diagnostic form shows them.
const char* core_error_kind_name(CoreError::Kind kind);

// A quoted, escaped rendering of a text for diagnostic forms.
std::string debug_quote(const std::string& text);

}  // namespace vestrano
