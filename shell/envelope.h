// The message a page sends through the window's bridge ({group?, name, args})
// and the reply it gets back ({ok, value | error}). Pure text handling, so
// that no malformed message can reach further than a rejection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/value.h"
#include "core/util/expected.h"

namespace vestrano::shell {

struct Envelope {
  std::optional<std::string> group;
  std::string name;
  json::Value args;  // always an object
};

// Reads a message from its JSON text. The error is the plain text the page
// gets back ("mensaje del puente no válido: ...").
Expected<Envelope, std::string> parse_envelope(std::string_view json_text);

// The reply objects, from a value or error already written as JSON.
std::string ok_reply(std::string_view value_json);
std::string error_reply(std::string_view error_json);
// An error reply carrying a plain text.
std::string text_error_reply(std::string_view text);

}  // namespace vestrano::shell
