// The setup snapshot's stored text and hash, and the readers of the other
// stored JSON texts (list columns, free documents).
#include "core/records/setup.h"

#include "core/json/text.h"
#include "core/records/project.h"
#include "core/util/sha256.h"

namespace vestrano {

GridSnapshot grid_snapshot_from_parts(const Project& project, std::vector<Day> days,
                                      std::vector<TemplateSlot> template_slots, std::vector<Period> periods) {
  GridSnapshot g;
  g.grid_mode = project.grid_mode.value_or(GridMode::Uniform);
  g.grid_range_start = project.grid_range_start;
  g.grid_range_end = project.grid_range_end;
  g.grid_snap_min = project.grid_snap_min;
  g.block_minutes = project.block_minutes;
  g.days = std::move(days);
  g.template_slots = std::move(template_slots);
  g.periods = std::move(periods);
  return g;
}

std::string write_setup_snapshot_json(const SetupSnapshot& s) { return json::encode_text(s); }

Expected<SetupSnapshot, JsonError> setup_snapshot_from_json(std::string_view text) {
  return json::decode_stored<SetupSnapshot>(text);
}

void serialize_setup_snapshot(std::string& out, const SetupSnapshot& s) { json::encode(out, s); }

std::string setup_snapshot_hash(const SetupSnapshot& s) { return sha256_hex(write_setup_snapshot_json(s)); }

namespace {

// The list texts this program writes itself: "[]" or quoted items of
// printable ASCII without escapes, separated by bare commas. They read the
// same with or without the JSON reader, which every other text still goes
// through; false when the text is not of that form.
bool read_plain_string_list(std::string_view text, std::vector<std::string>& out) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  const std::string_view body = text.substr(1, text.size() - 2);
  if (body.empty()) return true;
  size_t i = 0;
  while (true) {
    if (i >= body.size() || body[i] != '"') return false;
    const size_t start = ++i;
    while (i < body.size() && body[i] != '"') {
      const unsigned char c = static_cast<unsigned char>(body[i]);
      if (c < 0x20 || c > 0x7E || c == '\\') return false;
      ++i;
    }
    if (i >= body.size()) return false;
    out.emplace_back(body.substr(start, i - start));
    ++i;  // the closing quote
    if (i == body.size()) return true;
    if (body[i] != ',') return false;
    ++i;
  }
}

}  // namespace

Expected<std::vector<std::string>, JsonError> string_list_from_json(std::string_view text) {
  std::vector<std::string> plain;
  if (read_plain_string_list(text, plain)) return plain;
  return json::decode_stored<std::vector<std::string>>(text);
}

std::vector<std::string> string_list_or_empty(std::string_view text) {
  auto list = string_list_from_json(text);
  if (!list) return {};
  return std::move(list).value();
}

std::string write_string_list_json(const std::vector<std::string>& list) { return json::encode_text(list); }

Expected<json::Array, JsonError> json_array_from_str(std::string_view text) {
  return json::decode_stored<json::Array>(text);
}

Expected<json::Value, JsonError> json_value_from_str(std::string_view text) { return json::parse(text); }

void write_json_map_entry(std::string& out, bool first, std::string_view key, const json::Value& value) {
  if (!first) out.push_back(',');
  json::write_string(out, key);
  out.push_back(':');
  json::write(out, value);
}

}  // namespace vestrano
