// The setup pages at their edges in the window's own engine (WebKitGTK under
// Xvfb), on the largest built-in example, at the smallest window and at the
// common laptop size: a section opens at its top after a scrolled
// "Profesores", whose sideways rail stays in sight while the table is; a
// narrow "Comida" break is never cut in the middle of its name. Each state is
// pictured.
#include <gtest/gtest.h>

#include "core/json/text.h"
#include "tests/window/page_session.h"

namespace vestrano::window_test {
namespace {

constexpr const char* kHelpers = R"JS(
const openTab = async (label, title) => {
  await until("el proyecto abierto", () => document.querySelector(".nav-item:not(:disabled)"));
  [...document.querySelectorAll(".nav-item")].find((b) => b.textContent === label).click();
  await until(title, () => [...document.querySelectorAll(".card-head h2")].some((h) => h.textContent.includes(title)));
  await frames();
};
const inSight = (el) => {
  const area = document.querySelector(".content").getBoundingClientRect();
  const r = el.getBoundingClientRect();
  return r.top >= area.top && r.bottom <= area.bottom + 0.5;
};
)JS";

class SetupEdgesTest : public PageSessionTest {
 protected:
  SetupEdgesTest() : PageSessionTest(kHelpers) {}
};

// Builds one JavaScript statement, newline included, to be put in front of a page script, so that
// nothing is measured before the viewport has exactly the requested size. For 960 and 600 it waits
// on innerWidth === 960 && innerHeight === 600.
std::string wait_for(int width, int height) {
  return "await until(\"the window at " + std::to_string(width) + "x" + std::to_string(height) +
         "\", () => innerWidth === " + std::to_string(width) + " && innerHeight === " + std::to_string(height) + ");\n";
}

TEST_F(SetupEdgesTest, ASectionOpensAtItsTopAndAWideTableKeepsItsRailInSight) {
  // The outcome of make_project carries its own "created" next to what this script returns, so the
  // check below covers both steps.
  json::Value made = make_project("Bordes", R"JS(
    const imported = await call("import_builtin_example", {id: "ies_completo", replace: true});
    return {imported: imported.ok};)JS");
  ASSERT_EQ(json::to_text(made), R"({"created":true,"imported":true})");

  for (const auto& [width, height] : {std::pair{960, 600}, std::pair{1366, 768}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    // Scrolling halfway puts the view in the middle of the content, where a rail fixed to the
    // table's end could be out of view. A rail is demanded only if the table is wider than its
    // box; a table that fits counts as true, while a wide one without a rail gives false.
    json::Value rail = run_page(wait_for(width, height) + R"JS(
      await openTab("Profesores", "Profesores");
      const content = document.querySelector(".content");
      content.scrollTop = content.scrollHeight / 2;
      await frames();
      const box = document.querySelector(".table-scroll");
      const bar = document.querySelector(".table-rail");
      const wider = box.scrollWidth > box.clientWidth;
      return {railInSight: wider ? !!bar && inSight(bar) : true};)JS",
                                "setup-edges-profesores-" + size, {width, height});
    EXPECT_EQ(json::to_text(rail), R"({"railInSight":true})");

    // This script opens and scrolls "Profesores" itself, so it does not rely on the position the
    // previous one left. "scrolled" is read before the tab changes: without it, a top of 0 would
    // prove nothing on a page that never moved.
    json::Value opened = run_page(wait_for(width, height) + R"JS(
      await openTab("Profesores", "Profesores");
      const content = document.querySelector(".content");
      content.scrollTop = content.scrollHeight;
      await frames();
      const scrolled = content.scrollTop > 0;
      await openTab("Grupos", "Grupos");
      return {scrolled, top: content.scrollTop, heading: inSight(document.querySelector(".card-head h2")),
              add: inSight(document.querySelector(".res-add")), headers: inSight(document.querySelector("table thead"))};)JS",
                                  "setup-edges-grupos-" + size, {width, height});
    // The members stand in alphabetical order, as the JSON writer sorts them, not in the order the
    // script returns them.
    EXPECT_EQ(json::to_text(opened), R"({"add":true,"headers":true,"heading":true,"scrolled":true,"top":0})");
  }
}

TEST_F(SetupEdgesTest, ANarrowComidaBreakIsNeverCutInTheMiddleOfItsName) {
  // Seven lessons of 60 minutes surround one break of 20 (660 to 680), which makes it the narrow
  // one. Its id "com" is what the page script later finds as #slot-com; lessons take "c" plus
  // their index, so c3 is skipped.
  json::Value made = make_project("Comida", R"JS(
    const names = ["Lunes", "Martes", "Miércoles", "Jueves", "Viernes"];
    const days = ["MON", "TUE", "WED", "THU", "FRI"].map((id, position) => ({id, code: id, label: names[position], position, enabled: true}));
    const slots = [[480, 540], [540, 600], [600, 660], [660, 680, "com"], [680, 740], [740, 800], [800, 860], [860, 920]];
    const templateSlots = slots.map(([a, b, brk], i) =>
      ({id: brk || "c" + i, label: brk ? "Comida" : "", position: i, start_min: a, end_min: b, kind: brk ? "break" : "slot"}));
    const replaced = await call("replace_grid", {mode: "uniform", days, templateSlots, periods: []});
    return {replaced: replaced.ok};)JS");
  ASSERT_EQ(json::to_text(made), R"({"created":true,"replaced":true})");

  for (const auto& [width, height] : {std::pair{960, 600}, std::pair{1366, 768}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    // The line count is the label's height over its line height, rounded: 32 over 16 would give 2.
    // This needs a computed line height in pixels, since "normal" would parse to NaN. endsInDots
    // also holds when nothing is cut: the label must not overflow, must not pass the break's right
    // edge, and each piece must fit or be set to end in an ellipsis.
    json::Value label = run_page(wait_for(width, height) + R"JS(
      await openTab("Distribución", "Distribución horaria");
      const brk = await until("Comida", () => document.querySelector("#slot-com"));
      await frames();
      const label = brk.querySelector(".tl-label");
      const cs = getComputedStyle(label);
      const lines = Math.round(label.getBoundingClientRect().height / parseFloat(cs.lineHeight));
      const pieces = [...label.querySelectorAll(".tl-piece")];
      const endsInDots = label.scrollWidth <= label.clientWidth &&
                         label.getBoundingClientRect().right <= brk.getBoundingClientRect().right &&
                         pieces.every((p) => p.scrollWidth <= p.clientWidth || getComputedStyle(p).textOverflow === "ellipsis");
      return {text: label.textContent, lines, endsInDots, named: brk.title.startsWith("Comida · ")};)JS",
                                 "setup-edges-comida-" + size, {width, height});
    // textContent is the full name even where an ellipsis is painted, so "text" alone would not
    // reveal a cut; "lines" and "endsInDots" cover how it is shown.
    EXPECT_EQ(json::to_text(label), R"({"endsInDots":true,"lines":1,"named":true,"text":"Comida"})");
  }
}

}  // namespace
}  // namespace vestrano::window_test
