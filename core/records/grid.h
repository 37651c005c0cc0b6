// The week's time grid as records: days, per-day periods, the uniform week
// template, and the whole grid with its settings; their enumerations, field
// tables and the per-day period id that names a uniform cell on one day.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/record.h"
#include "core/records/fields.h"

namespace vestrano {

// Describes the week's grid in two layouts that share the same list of days: template slots that
// belong to no day and are combined with each day's id, or periods that each name their own day.
// GridSnapshot carries both lists along with the mode that tells which layout applies, and nothing
// in the record forces the other list to be empty. The enumerations travel as lower-case text, and
// the field tables at the end set the JSON keys, their order and which of them may be left out.
// The whole snapshot can also be written to and read from one text for a generation context.
enum class GridMode { Uniform, Custom };
enum class PeriodKind { Slot, Break };

struct Day {
  std::string id;
  std::string code;
  std::string label;
  int64_t position = 0;
  bool enabled = true;
  // Compares every member, so two days with the same id but another label or position are not
  // equal.
  bool operator==(const Day&) const = default;
};

struct Period {
  std::string id;
  std::string day_id;
  std::string label;
  int64_t position = 0;
  // Absent is not the same as 0: a period with no start and one that starts at minute 0 compare as
  // different, so test for a value before doing arithmetic.
  std::optional<int64_t> start_min;
  std::optional<int64_t> end_min;
  // Absent is a third state beside Slot and Break. The record keeps it as it is, so code that
  // reads the kind must decide how to treat it.
  std::optional<PeriodKind> kind;
  bool operator==(const Period&) const = default;
};

struct TemplateSlot {
  // Joined with a day id to name a cell on that day. The length prefix keeps the joins apart:
  // "lun" with "t2" gives "3:lunt2", while "lunt" with "2" gives "4:lunt2"; without it both would
  // be "lunt2".
  std::string id;
  std::string label;
  int64_t position = 0;
  std::optional<int64_t> start_min;
  std::optional<int64_t> end_min;
  std::optional<PeriodKind> kind;
  bool operator==(const TemplateSlot&) const = default;
};

struct GridSnapshot {
  GridMode grid_mode = GridMode::Uniform;
  std::optional<int64_t> grid_range_start;
  std::optional<int64_t> grid_range_end;
  std::optional<int64_t> grid_snap_min;
  std::optional<int64_t> block_minutes;
  std::vector<Day> days;
  std::vector<TemplateSlot> template_slots;
  std::vector<Period> periods;
  // The lists are compared element by element, so the same days in another order make two
  // snapshots unequal.
  bool operator==(const GridSnapshot&) const = default;
};

// Exact text match, case and all; any other text gives no value.
std::optional<GridMode> parse_grid_mode(std::string_view text);
// Unknown text and a missing kind look alike once this result is stored in a record's kind field;
// a caller that must tell them apart has to check before storing it.
std::optional<PeriodKind> parse_period_kind(std::string_view text);
std::string_view grid_mode_text(GridMode mode);
std::string_view period_kind_text(PeriodKind kind);

// The id of a uniform-grid cell on one day: the day id's length in code
// points, ":", the day id, the slot id ("lun" + "t2" -> "3:lunt2").
std::string per_day_period_id(std::string_view day_id, std::string_view slot_id);

// Writers and readers under the names the rest of the program uses.
void serialize_day(std::string& out, const Day& d);
void serialize_period(std::string& out, const Period& p);
void serialize_template_slot(std::string& out, const TemplateSlot& t);
void serialize_grid_snapshot(std::string& out, const GridSnapshot& g);
Expected<Day, JsonError> day_from_value(const json::Value& v);
Expected<Period, JsonError> period_from_value(const json::Value& v);
Expected<TemplateSlot, JsonError> template_slot_from_value(const json::Value& v);
Expected<GridSnapshot, JsonError> grid_snapshot_from_value(const json::Value& v);

// The grid_json text of a generation context, and its reader.
std::string write_grid_snapshot_json(const GridSnapshot& g);
// Starts from raw text rather than a parsed value, so malformed JSON and a wrong field both have
// to come back through the same JsonError type.
Expected<GridSnapshot, JsonError> grid_snapshot_from_json(std::string_view text);

}  // namespace vestrano

namespace vestrano::json {

template <>
struct EnumTraits<GridMode> {
  static constexpr std::string_view name = "GridMode";
  static constexpr std::array<std::pair<GridMode, std::string_view>, 2> items{
      {{GridMode::Uniform, "uniform"}, {GridMode::Custom, "custom"}}};
};

template <>
struct EnumTraits<PeriodKind> {
  static constexpr std::string_view name = "PeriodKind";
  static constexpr std::array<std::pair<PeriodKind, std::string_view>, 2> items{
      {{PeriodKind::Slot, "slot"}, {PeriodKind::Break, "break"}}};
};

template <>
struct RecordTraits<Day> {
  static constexpr std::string_view name = "Day";
  // A day without the enabled key counts as enabled, matching the struct's own initialiser.
  static const auto& fields() {
    static const auto table =
        std::make_tuple(field("id", &Day::id), field("code", &Day::code), field("label", &Day::label),
                        field("position", &Day::position), field("enabled", &Day::enabled, &records::true_default));
    return table;
  }
};

template <>
struct RecordTraits<Period> {
  static constexpr std::string_view name = "Period";
  // The three optional fields close the table, so the array form may end after position and leave
  // both times and the kind absent.
  static const auto& fields() {
    static const auto table = std::make_tuple(field("id", &Period::id), field("day_id", &Period::day_id),
                                              field("label", &Period::label), field("position", &Period::position),
                                              optional("start_min", &Period::start_min, &records::absent<int64_t>),
                                              optional("end_min", &Period::end_min, &records::absent<int64_t>),
                                              optional("kind", &Period::kind, &records::absent<PeriodKind>));
    return table;
  }
};

template <>
struct RecordTraits<TemplateSlot> {
  static constexpr std::string_view name = "TemplateSlot";
  // Unlike in Period, start_min and end_min have no default maker here, so their keys may not be
  // left out; only kind may.
  static const auto& fields() {
    static const auto table =
        std::make_tuple(field("id", &TemplateSlot::id), field("label", &TemplateSlot::label),
                        field("position", &TemplateSlot::position), optional("start_min", &TemplateSlot::start_min),
                        optional("end_min", &TemplateSlot::end_min),
                        optional("kind", &TemplateSlot::kind, &records::absent<PeriodKind>));
    return table;
  }
};

template <>
struct RecordTraits<GridSnapshot> {
  static constexpr std::string_view name = "GridSnapshot";
  // The four optional settings sit between required fields, so their defaults help only when a key
  // is missing from an object. An array that ended early would also lack the three lists, which
  // have no default. A setting added later needs a default maker too, or grid texts written before
  // it could not be read.
  static const auto& fields() {
    static const auto table =
        std::make_tuple(field("grid_mode", &GridSnapshot::grid_mode),
                        optional("grid_range_start", &GridSnapshot::grid_range_start, &records::absent<int64_t>),
                        optional("grid_range_end", &GridSnapshot::grid_range_end, &records::absent<int64_t>),
                        optional("grid_snap_min", &GridSnapshot::grid_snap_min, &records::absent<int64_t>),
                        optional("block_minutes", &GridSnapshot::block_minutes, &records::absent<int64_t>),
                        field("days", &GridSnapshot::days), field("template_slots", &GridSnapshot::template_slots),
                        field("periods", &GridSnapshot::periods));
    return table;
  }
};

}  // namespace vestrano::json
