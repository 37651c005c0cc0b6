// AppError: the one error every command answers with, {code, message}, and the
// single place where a core error becomes one. The codes are a fixed list that
// the user interface switches on; the message is Spanish text for the user.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace vestrano::state {

struct AppError {
  std::string code;
  std::string message;
  bool operator==(const AppError&) const = default;
};

// The codes the interface knows.
inline constexpr std::string_view kInternal = "internal";
inline constexpr std::string_view kInvalidInput = "invalid_input";
inline constexpr std::string_view kGenerationActive = "generation_active";
inline constexpr std::string_view kNoProject = "no_project";
inline constexpr std::string_view kEngineFailed = "engine_failed";
inline constexpr std::string_view kEngineCancelled = "engine_cancelled";
inline constexpr std::string_view kEngineTimeout = "engine_timeout";
inline constexpr std::string_view kNotFound = "not_found";
inline constexpr std::string_view kImport = "import";
inline constexpr std::string_view kScheduleNotEditable = "schedule_not_editable";

AppError app_error_new(std::string_view code, std::string_view message);

// Code by the error's kind (Db, Json and Io are all "internal"); the message is
// the error's display text, prefix included.
AppError app_error_from_core(const CoreError& error);

// {"code":...,"message":...}, exactly these two keys in this order.
std::string app_error_to_json(const AppError& error);

// The guards' fixed errors.
AppError generation_active_edit();  // a setup edit while a job runs
AppError generation_active_job();   // a second solver job
AppError no_project();

}  // namespace vestrano::state
