// The five hard checks one by one: who is busy at the cell (as teacher or as
// support), hard marks of people, rooms and the activity, the fixed room and
// required features, and blocks.
#include <gtest/gtest.h>

#include "core/repository/relocate/checks.h"
#include "week_fixture.h"

namespace vestrano::testing {
namespace {

using relocate::Db;
using Texts = std::vector<std::string>;

class Checks : public ::testing::TestWithParam<bool> {
 protected:
  Checks() : w(GetParam()) {}
  Week w;
};

TEST_P(Checks, OccupantsAsTeacherSupportGroupAndRoom) {
  // Bea (t2) supports the occupant's activity; Ana (t1) teaches it.
  const std::string tt = w.timetable({{"o1", "a1", "mar", 2, "r1", false, {"t2"}}, {"o2", "a4", "mar", 2, {}},
                                      {"me", "a2", "Día", 1, "r1"}});
  w.exec("UPDATE activity SET subject_id=NULL, teacher_id=NULL WHERE id='a4'");
  Db db(w.conn);
  // The tested session: teacher t2 with support t1, group g1, room r1.
  Texts got = must(relocate::check_slot_conflicts(db, tt, {"t2", "t1"}, "g1", std::string("r1"), "mar",
                                                  w.cell("mar", 2), {"me"}));
  EXPECT_EQ(got, (Texts{"Ana ya tiene otra sesión (Mates · grupo 1º ESO A) el martes a 2ª hora.",
                        "Aula 1 ya está ocupada (Mates · grupo 1º ESO A) el martes a 2ª hora.",
                        "Bea ya tiene otra sesión (Mates · grupo 1º ESO A) el martes a 2ª hora.",
                        "El grupo 1º ESO A ya tiene otra sesión (Mates) con Ana el martes a 2ª hora."}));
  // Group g2's occupant has no subject and no teacher.
  got = must(relocate::check_slot_conflicts(db, tt, {}, "g2", std::nullopt, "mar", w.cell("mar", 2), {"me"}));
  EXPECT_EQ(got, Texts{"El Grupo 2 ya tiene otra sesión el martes a 2ª hora."});
  // Both excluded: nobody is there.
  EXPECT_TRUE(must(relocate::check_slot_conflicts(db, tt, {"t1", "t2"}, "g1", std::string("r1"), "mar",
                                                  w.cell("mar", 2), {"o1", "o2"}))
                  .empty());
}

TEST_P(Checks, HardMarksOfPeopleRoomsAndTheActivity) {
  w.unavailable("teacher", "t1", "jue", 3, true);
  w.unavailable("teacher", "t2", "jue", 3, false);  // soft: not a blocker
  w.unavailable("group", "g1", "jue", 3, true);
  w.unavailable("room", "r2", "jue", 3, true);
  w.unavailable("activity", "a1", "jue", 3, true);
  Db db(w.conn);
  EXPECT_EQ(must(relocate::check_resource_availability(db, {"t1", "t2"}, "g1", std::string("r2"), "jue",
                                                       w.cell("jue", 3))),
            (Texts{"Ana no está disponible el jueves a 3ª hora.", "El aula Laboratorio no está disponible el jueves a 3ª hora.",
                   "El grupo 1º ESO A no está disponible el jueves a 3ª hora."}));
  EXPECT_EQ(must(relocate::check_activity_availability(db, "a1", "jue", w.cell("jue", 3))),
            Texts{"Esta sesión no puede ir el jueves a 3ª hora."});
  EXPECT_TRUE(must(relocate::check_activity_availability(db, "a1", "jue", w.cell("jue", 4))).empty());
}

TEST_P(Checks, FixedRoomFeaturesAndBlocks) {
  Db db(w.conn);
  w.exec("UPDATE activity SET room_required='[\"lab\",\"gas\",\"lab\"]' WHERE id='a1'");
  EXPECT_TRUE(must(relocate::check_room_requirements(db, "a1", std::nullopt)).empty());  // no room, no sentence
  EXPECT_EQ(must(relocate::check_room_requirements(db, "a1", std::string("r1"))),
            Texts{"El aula «Aula 1» no tiene las características requeridas (lab, gas, lab)."});
  EXPECT_EQ(must(relocate::check_room_requirements(db, "a1", std::string("r9"))),
            Texts{"El aula «r9» no tiene las características requeridas (lab, gas, lab)."});
  w.exec("UPDATE activity SET room_fixed='r2' WHERE id='a1'");
  EXPECT_EQ(must(relocate::check_room_requirements(db, "a1", std::string("r1"))),
            Texts{"Esta sesión debe ir en el aula fija «Laboratorio»."});
  // The fixed room itself still has its features tested.
  EXPECT_EQ(must(relocate::check_room_requirements(db, "a1", std::string("r2"))),
            Texts{"El aula «Laboratorio» no tiene las características requeridas (gas)."});
  EXPECT_TRUE(must(relocate::check_room_requirements(db, "nobody", std::string("r2"))).empty());

  const std::string block = "Esta sesión es parte de un bloque de 3 sesiones contiguas. Muévela junto con el bloque o "
                            "anula «sesiones por bloque» en la actividad para moverla sola.";
  w.exec("UPDATE activity SET block_size=3 WHERE id='a1'");
  EXPECT_TRUE(must(relocate::check_block_membership(db, "a1")).empty());  // no block length
  w.exec("UPDATE project SET block_minutes=50");
  EXPECT_EQ(must(relocate::check_block_membership(db, "a1")), Texts{block});
  w.exec("UPDATE activity SET block_size=1 WHERE id='a1'");
  EXPECT_TRUE(must(relocate::check_block_membership(db, "a1")).empty());
  EXPECT_TRUE(must(relocate::check_block_membership(db, "nobody")).empty());
}

INSTANTIATE_TEST_SUITE_P(Grids, Checks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Custom" : "Uniform"; });

}  // namespace
}  // namespace vestrano::testing
