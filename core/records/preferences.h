// The project's generation preferences (the single preference row) and the
// two enumerations that go with it, with its field table.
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

// The lower-case texts of these values stand only in the EnumTraits table below; parse_ui_mode and
// ui_mode_text both search it, so one edit there changes reading and writing together.
enum class UiMode { Simple, Advanced };
enum class TeacherLoadUnit { Hours, Sessions };

// Default-constructed, it is the set a new project starts with: every goal off.
struct PreferenceSet {
  int64_t avoid_gaps = 0;
  // Both scopes are listed from the start although avoid_gaps is 0, so raising that number alone
  // applies to groups and teachers alike as far as this record goes.
  std::vector<std::string> avoid_gaps_scope{"group", "teacher"};
  int64_t compact_teachers = 0;
  int64_t spread_subjects = 0;
  int64_t spread_subjects_max_per_day = 1;
  int64_t avoid_first_last = 0;
  int64_t daily_balance = 0;
  int64_t minimize_room_changes = 0;
  // Optional yet filled: a default set holds Simple, and an empty value is a separate state that
  // code reading the member has to handle.
  std::optional<UiMode> ui_mode = UiMode::Simple;
  int64_t discouraged_weight = 4;
  std::optional<TeacherLoadUnit> teacher_load_unit = TeacherLoadUnit::Hours;
  // Unlike the two optionals above, this one starts empty, which is distinct from a maximum of 0.
  std::optional<int64_t> teacher_max_hours;
  int64_t support_spread = 0;
  int64_t support_min_gap = 1;
  bool operator==(const PreferenceSet&) const = default;
};

// Gives nullopt for a text that is not in the table. The match is exact, so "advanced" is accepted
// and "Advanced" is not.
std::optional<UiMode> parse_ui_mode(std::string_view text);
std::optional<TeacherLoadUnit> parse_teacher_load_unit(std::string_view text);
std::string_view ui_mode_text(UiMode m);
std::string_view teacher_load_unit_text(TeacherLoadUnit u);

void serialize_preference_set(std::string& out, const PreferenceSet& p);
// The result holds either a set or a JsonError, so check which before using the value.
Expected<PreferenceSet, JsonError> preference_set_from_value(const json::Value& v);

namespace records {
// Returns the optional type of the member, not the bare enumeration, because the field table takes
// its address for an optional entry. It repeats the initialiser in PreferenceSet; change both
// together.
inline std::optional<UiMode> ui_mode_default() { return UiMode::Simple; }
inline std::optional<TeacherLoadUnit> teacher_load_unit_default() { return TeacherLoadUnit::Hours; }
}  // namespace records

}  // namespace vestrano

namespace vestrano::json {

template <>
struct EnumTraits<UiMode> {
  static constexpr std::string_view name = "UiMode";
  static constexpr std::array<std::pair<UiMode, std::string_view>, 2> items{
      {{UiMode::Simple, "simple"}, {UiMode::Advanced, "advanced"}}};
};

template <>
struct EnumTraits<TeacherLoadUnit> {
  static constexpr std::string_view name = "TeacherLoadUnit";
  static constexpr std::array<std::pair<TeacherLoadUnit, std::string_view>, 2> items{
      {{TeacherLoadUnit::Hours, "hours"}, {TeacherLoadUnit::Sessions, "sessions"}}};
};

template <>
struct RecordTraits<PreferenceSet> {
  static constexpr std::string_view name = "PreferenceSet";
  static const auto& fields() {
    using P = PreferenceSet;
    // Several defaults are stated twice, as a struct initialiser and as a function here: 4 for
    // discouraged_weight, 0 for support_spread, 1 for support_min_gap. Keep each pair equal, or a
    // set built in code and one built through this table could differ. The entries without a
    // function, such as avoid_gaps, have no default in the table even though the struct
    // initialises them.
    static const auto table =
        std::make_tuple(field("avoid_gaps", &P::avoid_gaps), field("avoid_gaps_scope", &P::avoid_gaps_scope),
                        field("compact_teachers", &P::compact_teachers), field("spread_subjects", &P::spread_subjects),
                        field("spread_subjects_max_per_day", &P::spread_subjects_max_per_day),
                        field("avoid_first_last", &P::avoid_first_last), field("daily_balance", &P::daily_balance),
                        field("minimize_room_changes", &P::minimize_room_changes),
                        optional("ui_mode", &P::ui_mode, &records::ui_mode_default),
                        field("discouraged_weight", &P::discouraged_weight, &records::int_default<4>),
                        optional("teacher_load_unit", &P::teacher_load_unit, &records::teacher_load_unit_default),
                        optional("teacher_max_hours", &P::teacher_max_hours, &records::absent<int64_t>),
                        field("support_spread", &P::support_spread, &records::int_default<0>),
                        field("support_min_gap", &P::support_min_gap, &records::int_default<1>));
    return table;
  }
};

}  // namespace vestrano::json
