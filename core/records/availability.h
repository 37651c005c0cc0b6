// Where sessions may not (hard) or should not (soft) go: availability marks
// per cell and per-entity placement rules, with their three enumerations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/record.h"
#include "core/records/fields.h"

namespace vestrano {

// Holds two forms of placement limit as plain records: a mark on one day and period cell for one
// resource, and a rule that applies to an entity as a whole. Both name their target by a kind plus
// an id, and both carry a hard flag beside a weight. The item tables further down tie each
// enumerator to its JSON text, and the field tables give each record its keys, field order and
// defaults. Subject is an EntityType but not a ResourceKind, so a subject can have rules but no
// cell marks.
enum class ResourceKind { Teacher, Group, Room, Activity };
// The problem document's RuleMap is an array of five maps indexed by this enumeration, so the
// values must stay 0 to 4 without gaps, and a sixth entity needs a larger array. Never convert
// from ResourceKind by number: Activity is 3 there and 4 here.
enum class EntityType { Teacher, Group, Room, Subject, Activity };
enum class RuleKind { AvoidFirst, AvoidLast, MaxPerDay };

struct Unavailability {
  std::string id;
  ResourceKind resource = ResourceKind::Teacher;
  // Has meaning only together with resource: the same text under Teacher and under Room names two
  // different targets.
  std::string resource_id;
  std::string day_id;
  std::string period_id;
  bool hard = true;
  int64_t weight = 0;
  bool operator==(const Unavailability&) const = default;
};

struct Rule {
  std::string id;
  EntityType entity_type = EntityType::Teacher;
  std::string entity_id;
  RuleKind kind = RuleKind::AvoidFirst;
  bool hard = false;
  int64_t weight = 0;
  // Nothing in the record ties this to kind, so a MaxPerDay rule without a number can exist and
  // code that uses the number has to test for it first.
  std::optional<int64_t> max_per_day;
  bool operator==(const Rule&) const = default;
};

// Exact text match ("teacher", ..., lower case, no spaces); nothing otherwise.
std::optional<EntityType> parse_entity_type(std::string_view text);
// "subject" gives a value from parse_entity_type but none here, because this enumeration has no
// such member.
std::optional<ResourceKind> parse_resource_kind(std::string_view text);
std::optional<RuleKind> parse_rule_kind(std::string_view text);
std::string_view resource_kind_text(ResourceKind k);
std::string_view entity_type_text(EntityType t);
std::string_view rule_kind_text(RuleKind k);

void serialize_unavailability(std::string& out, const Unavailability& u);
void serialize_rule(std::string& out, const Rule& r);
Expected<Unavailability, JsonError> unavailability_from_value(const json::Value& v);
Expected<Rule, JsonError> rule_from_value(const json::Value& v);

}  // namespace vestrano

namespace vestrano::json {

template <>
struct EnumTraits<ResourceKind> {
  static constexpr std::string_view name = "ResourceKind";
  // Keep the count equal to the number of entries. Too many entries do not compile, but too few
  // leave a zeroed last pair, which would be a second Teacher entry with no text.
  static constexpr std::array<std::pair<ResourceKind, std::string_view>, 4> items{
      {{ResourceKind::Teacher, "teacher"},
       {ResourceKind::Group, "group"},
       {ResourceKind::Room, "room"},
       {ResourceKind::Activity, "activity"}}};
};

template <>
struct EnumTraits<EntityType> {
  static constexpr std::string_view name = "EntityType";
  static constexpr std::array<std::pair<EntityType, std::string_view>, 5> items{{{EntityType::Teacher, "teacher"},
                                                                                 {EntityType::Group, "group"},
                                                                                 {EntityType::Room, "room"},
                                                                                 {EntityType::Subject, "subject"},
                                                                                 {EntityType::Activity, "activity"}}};
};

template <>
struct EnumTraits<RuleKind> {
  static constexpr std::string_view name = "RuleKind";
  static constexpr std::array<std::pair<RuleKind, std::string_view>, 3> items{{{RuleKind::AvoidFirst, "avoid_first"},
                                                                               {RuleKind::AvoidLast, "avoid_last"},
                                                                               {RuleKind::MaxPerDay, "max_per_day"}}};
};

template <>
struct RecordTraits<Unavailability> {
  static constexpr std::string_view name = "Unavailability";
  // resource has no default maker, so the Teacher initialiser in the struct does not stand in for
  // a missing key. A mark that leaves out hard reads as hard.
  static const auto& fields() {
    static const auto table = std::make_tuple(
        field("id", &Unavailability::id), field("resource", &Unavailability::resource),
        field("resource_id", &Unavailability::resource_id), field("day_id", &Unavailability::day_id),
        field("period_id", &Unavailability::period_id), field("hard", &Unavailability::hard, &records::true_default),
        field("weight", &Unavailability::weight, &records::int_default<0>));
    return table;
  }
};

template <>
struct RecordTraits<Rule> {
  static constexpr std::string_view name = "Rule";
  // A rule that leaves out hard reads as soft, the reverse of a mark. The fields with defaults
  // come last so that the array form may stop early: id, entity_type, entity_id and kind alone
  // give hard false, weight 0 and no max_per_day.
  static const auto& fields() {
    static const auto table = std::make_tuple(field("id", &Rule::id), field("entity_type", &Rule::entity_type),
                                              field("entity_id", &Rule::entity_id), field("kind", &Rule::kind),
                                              field("hard", &Rule::hard, &records::false_default),
                                              field("weight", &Rule::weight, &records::int_default<0>),
                                              optional("max_per_day", &Rule::max_per_day, &records::absent<int64_t>));
    return table;
  }
};

}  // namespace vestrano::json
