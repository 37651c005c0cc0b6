// The current setup read from a real project database: two reads give the
// same bytes and hash, an edit changes the hash and its undo restores it, and
// the capture's grid follows the project row.
#include "core/records/setup_store.h"

#include <gtest/gtest.h>

#include "core/db/project_file.h"
#include "core/repository/crud/grid.h"
#include "core/repository/crud/planning.h"
#include "core/repository/crud/resources.h"
#include "core/util/sha256.h"

namespace vestrano {
namespace {

class SetupStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = db::open_memory_project();
    ASSERT_TRUE(conn) << conn.error().display();
    conn_.emplace(std::move(conn).value());
    const db::Connection& c = *conn_;
    ASSERT_TRUE(crud::upsert_day(c, Day{"mar", "TUE", "Martes", 1, true}));
    ASSERT_TRUE(crud::upsert_day(c, Day{"lun", "MON", "Lunes", 0, true}));
    ASSERT_TRUE(crud::upsert_template_slot(c, TemplateSlot{"t2", "2ª", 1, 535, 590, PeriodKind::Slot}));
    ASSERT_TRUE(crud::upsert_template_slot(c, TemplateSlot{"t1", "1ª", 0, 480, 535, PeriodKind::Slot}));
    ASSERT_TRUE(crud::upsert_teacher(c, Teacher{"t9", "Zoe", std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_TRUE(crud::upsert_teacher(c, Teacher{"t1", "Ana", "#112233", "Ciencias", 18}));
    ASSERT_TRUE(crud::upsert_group(c, Group{"g1", "1ºA", 25, std::nullopt}));
    ASSERT_TRUE(crud::upsert_room(c, Room{"r1", "Lab", {"lab"}, 20, std::nullopt}));
    ASSERT_TRUE(crud::upsert_subject(c, Subject{"s1", "Física", {"lab"}, std::nullopt}));
    ASSERT_TRUE(crud::upsert_activity(c, Activity{"a1", "g1", "s1", "t1", 3, 1, {"lab"}, std::nullopt, 0}));
  }

  const db::Connection& conn() const { return *conn_; }

  std::optional<db::Connection> conn_;
};

TEST_F(SetupStoreTest, TwoReadsGiveIdenticalBytesAndHash) {
  auto first = current_setup_text(conn());
  auto second = current_setup_text(conn());
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ(first.value(), second.value());
  EXPECT_EQ(sha256_hex(first.value()), sha256_hex(second.value()));

  // Lists come in the reads' orders: days by position, teachers by name.
  auto setup = read_current_setup(conn());
  ASSERT_TRUE(setup);
  ASSERT_EQ(setup.value().grid.days.size(), 2u);
  EXPECT_EQ(setup.value().grid.days[0].id, "lun");
  ASSERT_EQ(setup.value().teachers.size(), 2u);
  EXPECT_EQ(setup.value().teachers[0].name, "Ana");
  EXPECT_EQ(setup.value().grid.template_slots[0].id, "t1");
  EXPECT_EQ(setup.value().preferences, PreferenceSet{});

  // The text reads back into the same snapshot.
  auto back = setup_snapshot_from_json(first.value());
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back.value(), setup.value());
}

TEST_F(SetupStoreTest, EditAndUndoGiveTheOriginalHashAgain) {
  auto original = current_setup_text(conn());
  ASSERT_TRUE(original);
  const std::string hash = sha256_hex(original.value());

  ASSERT_TRUE(crud::upsert_room(conn(), Room{"r1", "Lab", {"lab", "pc"}, 20, std::nullopt}));
  auto edited = current_setup_text(conn());
  ASSERT_TRUE(edited);
  EXPECT_NE(sha256_hex(edited.value()), hash);

  ASSERT_TRUE(crud::upsert_room(conn(), Room{"r1", "Lab", {"lab"}, 20, std::nullopt}));
  auto undone = current_setup_text(conn());
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone.value(), original.value());
  EXPECT_EQ(sha256_hex(undone.value()), hash);

  // The same with a grid setting held in the project row.
  ASSERT_TRUE(crud::set_block_minutes(conn(), 55));
  auto blocks = current_setup_text(conn());
  ASSERT_TRUE(blocks);
  EXPECT_NE(blocks.value().find(R"("block_minutes":55)"), std::string::npos);
  ASSERT_TRUE(crud::set_block_minutes(conn(), std::nullopt));
  auto back = current_setup_text(conn());
  ASSERT_TRUE(back);
  EXPECT_EQ(sha256_hex(back.value()), hash);
}

// Rows whose sort keys tie (two teachers of one name, two days at one
// position) must not be listed in insertion order, or removing and adding
// back the same row would change the hash of an unchanged setup.
TEST_F(SetupStoreTest, TiedSortKeysDoNotMakeTheHashDependOnInsertionOrder) {
  ASSERT_TRUE(crud::upsert_teacher(conn(), Teacher{"t5", "Ana", std::nullopt, std::nullopt, std::nullopt}));
  ASSERT_TRUE(crud::upsert_day(conn(), Day{"mie", "WED", "Miércoles", 1, true}));
  auto before = current_setup_text(conn());
  ASSERT_TRUE(before);

  ASSERT_TRUE(crud::delete_teacher(conn(), "t1"));
  ASSERT_TRUE(crud::upsert_teacher(conn(), Teacher{"t1", "Ana", "#112233", "Ciencias", 18}));
  ASSERT_TRUE(crud::upsert_activity(conn(), Activity{"a1", "g1", "s1", "t1", 3, 1, {"lab"}, std::nullopt, 0}));
  ASSERT_TRUE(crud::delete_day(conn(), "mar"));
  ASSERT_TRUE(crud::upsert_day(conn(), Day{"mar", "TUE", "Martes", 1, true}));

  auto after = current_setup_text(conn());
  ASSERT_TRUE(after);
  EXPECT_EQ(after.value(), before.value());
}

TEST_F(SetupStoreTest, UnknownGridModeIsCapturedAsUniform) {
  ASSERT_TRUE(crud::set_grid_mode(conn(), "mixed"));
  auto setup = read_current_setup(conn());
  ASSERT_TRUE(setup) << setup.error().display();
  EXPECT_EQ(setup.value().grid.grid_mode, GridMode::Uniform);
  ASSERT_TRUE(crud::set_grid_mode(conn(), "custom"));
  auto custom = read_current_setup(conn());
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom.value().grid.grid_mode, GridMode::Custom);
}

TEST_F(SetupStoreTest, AFailingReadFailsTheWhole) {
  ASSERT_TRUE(conn().exec("UPDATE teacher SET name = X'41' WHERE id = 't9'"));
  auto setup = read_current_setup(conn());
  ASSERT_FALSE(setup);
  EXPECT_TRUE(setup.error().is(CoreError::Kind::Db));
}

}  // namespace
}  // namespace vestrano
