// The JSON form of an update check's answer.
#include "app/updater/check_result.h"

#include "core/json/text.h"

namespace vestrano::updater {

// Builds the JSON in one pass: each case completes the status value already opened and adds just
// the fields its variant carries. Version texts go through json::write_string, which appends to
// the same string.
std::string to_json(const UpdateCheckResult& result) {
  std::string out = "{\"status\":";
  switch (result.status) {
    case UpdateCheckResult::Status::UpToDate:
      out += "\"up_to_date\",\"current_version\":";
      json::write_string(out, result.current_version);
      break;
    case UpdateCheckResult::Status::Deferred:
      out += "\"deferred\",\"current_version\":";
      json::write_string(out, result.current_version);
      out += ",\"available_version\":";
      json::write_string(out, result.available_version);
      break;
    case UpdateCheckResult::Status::Busy:
      out += "\"busy\"";
      break;
  }
  // Closes the object for every case, so a case must not write the brace itself.
  out += '}';
  return out;
}

}  // namespace vestrano::updater
