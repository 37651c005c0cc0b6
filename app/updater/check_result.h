// The answer of an update check that did not fail, and its JSON form for the
// front end: {"status":"up_to_date","current_version":...},
// {"status":"deferred","current_version":...,"available_version":...} or
// {"status":"busy"}.
#pragma once

#include <string>

namespace vestrano::updater {

struct UpdateCheckResult {
  enum class Status { UpToDate, Deferred, Busy };
  Status status = Status::Busy;
  std::string current_version;    // UpToDate and Deferred
  std::string available_version;  // Deferred

  static UpdateCheckResult up_to_date(std::string current) { return {Status::UpToDate, std::move(current), {}}; }
  static UpdateCheckResult deferred(std::string current, std::string available) {
    return {Status::Deferred, std::move(current), std::move(available)};
  }
  static UpdateCheckResult busy() { return {Status::Busy, {}, {}}; }
};

// Compact JSON, "status" first, then the variant's fields in order.
std::string to_json(const UpdateCheckResult& result);

}  // namespace vestrano::updater
