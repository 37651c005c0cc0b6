// Small helpers the records rely on: SHA-256 text, code-point counting, the
// per-day period id of a uniform grid, and the exact enumeration parsers.
#include <gtest/gtest.h>

#include "core/records/availability.h"
#include "core/records/grid.h"
#include "core/records/preferences.h"
#include "core/util/sha256.h"
#include "core/util/utf8.h"

namespace vestrano {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Bytes after a zero byte count (the content hash joins two texts with one).
  EXPECT_NE(sha256_hex(std::string("a\0b", 3)), sha256_hex("a"));
}

// In UTF-8 "mié" takes 4 bytes and counts 3, "日本" takes 6 and counts 2, and "😀x" takes 5 and
// counts 2.
TEST(Utf8, CountsCodePointsNotBytes) {
  EXPECT_EQ(utf8::code_point_count(""), 0u);
  EXPECT_EQ(utf8::code_point_count("lun"), 3u);
  EXPECT_EQ(utf8::code_point_count("mié"), 3u);
  EXPECT_EQ(utf8::code_point_count("日本"), 2u);
  EXPECT_EQ(utf8::code_point_count("😀x"), 2u);
}

// The number is the code-point count of the day id, so "mié" gives 3 although it takes 4 bytes. It
// marks where the day id ends, since the two ids follow the colon with nothing between them:
// "3:lunt2" splits into "lun" and "t2".
TEST(PerDayPeriodId, LengthInCharactersThenBothIds) {
  EXPECT_EQ(per_day_period_id("lun", "t2"), "3:lunt2");
  EXPECT_EQ(per_day_period_id("mié", "t1"), "3:miét1");
  EXPECT_EQ(per_day_period_id("mon", "t3"), "3:mont3");
  EXPECT_EQ(per_day_period_id("", "t1"), "0:t1");
  EXPECT_EQ(per_day_period_id("dilluns", ""), "7:dilluns");
}

TEST(EnumerationParsers, ExactTextsOnly) {
  EXPECT_EQ(parse_entity_type("subject"), EntityType::Subject);
  EXPECT_EQ(parse_entity_type("activity"), EntityType::Activity);
  for (const char* bad : {"Teacher", " teacher", "teacher ", "", "subjects"}) {
    EXPECT_FALSE(parse_entity_type(bad)) << bad;
  }
  EXPECT_EQ(parse_grid_mode("custom"), GridMode::Custom);
  EXPECT_FALSE(parse_grid_mode("mixed"));
  EXPECT_FALSE(parse_period_kind("Break"));
  EXPECT_EQ(parse_period_kind("break"), PeriodKind::Break);
  EXPECT_EQ(parse_ui_mode("advanced"), UiMode::Advanced);
  EXPECT_FALSE(parse_teacher_load_unit("Sessions"));
  EXPECT_EQ(parse_resource_kind("activity"), ResourceKind::Activity);
  // A subject is an entity type but not a resource kind, so the two parsers cannot stand in for
  // each other.
  EXPECT_FALSE(parse_resource_kind("subject"));
  EXPECT_EQ(parse_rule_kind("max_per_day"), RuleKind::MaxPerDay);
  EXPECT_EQ(rule_kind_text(RuleKind::AvoidLast), "avoid_last");
  EXPECT_EQ(entity_type_text(EntityType::Group), "group");
}

}  // namespace
}  // namespace vestrano
