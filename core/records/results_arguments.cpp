// Named writers of the result records and the readers of the argument
// records; the slot pair has its own small reader, since it is a bare pair of
// texts rather than a record with named fields.
#include "core/json/node.h"
#include "core/records/arguments.h"
#include "core/records/results.h"

namespace vestrano {

// Passes typed result records to the JSON encoder and turns parsed JSON values back into records,
// reporting bad input as a JsonError. The writers append to the caller's string, so a larger text
// can be built in one buffer. Records with named fields are decoded by the shared JSON helpers,
// while slot pairs are checked by hand: the list reader runs the pair reader on each item, and
// both word their type errors through the same helper.
void serialize_relocate_result(std::string& out, const RelocateResult& r) { json::encode(out, r); }
void serialize_relocation_report(std::string& out, const RelocationReport& r) { json::encode(out, r); }
void serialize_repair_cascade(std::string& out, const RepairCascade& c) { json::encode(out, c); }
void serialize_cascade_move(std::string& out, const CascadeMove& m) { json::encode(out, m); }
void serialize_repair_session_placement(std::string& out, const RepairSessionPlacement& p) { json::encode(out, p); }
void serialize_validation_issue(std::string& out, const ValidationIssue& v) { json::encode(out, v); }
void serialize_import_summary(std::string& out, const ImportSummary& s) { json::encode(out, s); }
void serialize_import_counts(std::string& out, const ImportCounts& c) { json::encode(out, c); }
void serialize_builtin_example_info(std::string& out, const BuiltinExampleInfo& b) { json::encode(out, b); }
void serialize_app_config(std::string& out, const AppConfig& c) { json::encode(out, c); }

Expected<RepairSessionPlacement, JsonError> repair_session_placement_from_value(const json::Value& v) {
  return json::decode_argument<RepairSessionPlacement>(v);
}

Expected<SolveOptions, JsonError> solve_options_from_value(const json::Value& v) {
  return json::decode_argument<SolveOptions>(v);
}

namespace {

constexpr std::string_view kPairExpected = "an array of length 2";

JsonError invalid_type(const json::Value& v, std::string_view expected) {
  return JsonError{"invalid type: " + json::describe_found(json::node_from_value(v)) + ", expected " +
                   std::string(expected)};
}

}  // namespace

// For example, ["d1"] passes k = 0 and fails at k = 1 with "invalid length 1, expected an array of
// length 2", while ["d1", 5] fails on the type of its second item.
Expected<SlotPair, JsonError> slot_pair_from_value(const json::Value& v) {
  if (!v.is_array()) return unexpected(invalid_type(v, kPairExpected));
  const json::Array& items = v.as_array();
  // Elements are checked in order, as they are met, before the length past two.
  SlotPair pair;
  // Position decides meaning: item 0 fills day_id and item 1 fills period_id.
  std::string* targets[2] = {&pair.day_id, &pair.period_id};
  for (size_t k = 0; k < 2; ++k) {
    if (k >= items.size()) {
      return unexpected(
          JsonError{"invalid length " + std::to_string(items.size()) + ", expected " + std::string(kPairExpected)});
    }
    if (!items[k].is_string()) return unexpected(invalid_type(items[k], "a string"));
    *targets[k] = items[k].as_string();
  }
  // Reached only once both texts are read, so ["a", "b", "c"] reports length 3, but [1, 2, 3]
  // reports the type of its first item.
  if (items.size() > 2) {
    return unexpected(
        JsonError{"invalid length " + std::to_string(items.size()) + ", expected fewer elements in array"});
  }
  return pair;
}

// An empty array gives an empty list. Order and duplicates are kept, and the first bad item ends
// the read with its own error, without its index.
Expected<std::vector<SlotPair>, JsonError> slot_pairs_from_value(const json::Value& v) {
  if (!v.is_array()) return unexpected(invalid_type(v, "a sequence"));
  std::vector<SlotPair> pairs;
  pairs.reserve(v.as_array().size());
  for (const json::Value& item : v.as_array()) {
    auto pair = slot_pair_from_value(item);
    if (!pair) return unexpected(std::move(pair).error());
    pairs.push_back(std::move(pair).value());
  }
  return pairs;
}

Expected<ProblemDoc, JsonError> problem_doc_from_str(std::string_view text) {
  return json::decode_stored<ProblemDoc>(text);
}

}  // namespace vestrano
