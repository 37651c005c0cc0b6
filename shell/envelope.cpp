// Reading the bridge's messages and writing its replies.
#include "shell/envelope.h"

#include "core/json/text.h"

namespace vestrano::shell {

namespace {

Unexpected<std::string> invalid(std::string_view reason) {
  return unexpected("mensaje del puente no válido: " + std::string(reason));
}

}  // namespace

// Checks the name, then the group, then the arguments, and stops at the first fault; other members
// are ignored.
Expected<Envelope, std::string> parse_envelope(std::string_view json_text) {
  auto parsed = json::parse(json_text);
  if (!parsed) return invalid("no es JSON");
  json::Value& message = parsed.value();
  if (!message.is_object()) return invalid("no es un objeto");
  Envelope envelope;
  const json::Value* name = message.find("name");
  if (!name || !name->is_string()) return invalid("falta el nombre de la orden");
  envelope.name = name->as_string();
  // A missing group and a null one both leave the field empty.
  if (const json::Value* group = message.find("group"); group && !group->is_null()) {
    if (!group->is_string()) return invalid("el grupo no es un texto");
    envelope.group = group->as_string();
  }
  // Set beforehand so that missing or null arguments still give an empty object.
  envelope.args = json::Value::object();
  if (json::Value* args = message.find("args"); args && !args->is_null()) {
    if (!args->is_object()) return invalid("los argumentos no son un objeto");
    // Moved out of the parsed tree, which is local and not read again.
    envelope.args = std::move(*args);
  }
  return envelope;
}

// The value is pasted in unchecked, so it must already be JSON: [1,2] gives
// {"ok":true,"value":[1,2]}.
std::string ok_reply(std::string_view value_json) {
  std::string out = "{\"ok\":true,\"value\":";
  out.append(value_json);
  out += '}';
  return out;
}

std::string error_reply(std::string_view error_json) {
  std::string out = "{\"ok\":false,\"error\":";
  out.append(error_json);
  out += '}';
  return out;
}

// Plain text has to be quoted and escaped first, because error_reply inserts its argument as it
// stands.
std::string text_error_reply(std::string_view text) {
  std::string quoted;
  json::write_string(quoted, text);
  return error_reply(quoted);
}

}  // namespace vestrano::shell
