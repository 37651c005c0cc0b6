// Records that arrive from outside and are only read: the options of one
// generation run, the (day, period) cells of an availability edit, and the
// header of a problem document (to learn a built-in example's name).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/record.h"
#include "core/records/fields.h"

namespace vestrano {

struct SolveOptions {
  double time_limit_seconds = 0.0;
  int64_t seed = 0;
  int64_t workers = 0;
  int64_t portfolio = 1;
  double relative_gap_limit = 0.0;
  bool operator==(const SolveOptions&) const = default;
};

// One cell of the grid: a JSON array of exactly two texts, day then period.
struct SlotPair {
  std::string day_id;
  std::string period_id;
  bool operator==(const SlotPair&) const = default;
};

struct ProblemMeta {
  std::string name;
};

struct ProblemDoc {
  ProblemMeta meta;
};

Expected<SolveOptions, JsonError> solve_options_from_value(const json::Value& v);
Expected<SlotPair, JsonError> slot_pair_from_value(const json::Value& v);
// A list of slot pairs (the hardSlots / softSlots argument), element by element.
Expected<std::vector<SlotPair>, JsonError> slot_pairs_from_value(const json::Value& v);
Expected<ProblemDoc, JsonError> problem_doc_from_str(std::string_view text);

namespace records {
inline double zero_double() { return 0.0; }
}  // namespace records

}  // namespace vestrano

namespace vestrano::json {

template <>
struct RecordTraits<SolveOptions> {
  static constexpr std::string_view name = "SolveOptions";
  static const auto& fields() {
    using O = SolveOptions;
    static const auto table =
        std::make_tuple(field("time_limit_seconds", &O::time_limit_seconds), field("seed", &O::seed),
                        field("workers", &O::workers), field("portfolio", &O::portfolio, &records::int_default<1>),
                        field("relative_gap_limit", &O::relative_gap_limit, &records::zero_double));
    return table;
  }
};

template <>
struct RecordTraits<ProblemMeta> {
  static constexpr std::string_view name = "ProblemMeta";
  static const auto& fields() {
    static const auto table = std::make_tuple(field("name", &ProblemMeta::name));
    return table;
  }
};

template <>
struct RecordTraits<ProblemDoc> {
  static constexpr std::string_view name = "ProblemDoc";
  static const auto& fields() {
    static const auto table = std::make_tuple(field("meta", &ProblemDoc::meta));
    return table;
  }
};

}  // namespace vestrano::json
