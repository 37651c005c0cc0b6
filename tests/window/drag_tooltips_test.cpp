// Tooltips of the timetable's cards in the window's own engine (WebKitGTK
// under Xvfb), with the pointer driven through the X server as a person's
// hand: a card's tooltip opens when the pointer rests on it, but none opens
// while a session is dragged over another card, and none is left over the
// page after the drop. Each moment is pictured.
#include <gtest/gtest.h>

#include <thread>

#include "core/json/text.h"
#include "tests/window/page_session.h"

namespace vestrano::window_test {
namespace {

using namespace std::chrono_literals;

// Opens "Horario" on the reopened project and waits for its cards.
constexpr const char* kOpenTimetable = R"JS(
await until("el proyecto abierto", () => document.querySelector(".nav-item:not(:disabled)"));
[...document.querySelectorAll(".nav-item")].find((b) => b.textContent === "Horario").click();
await until("las sesiones", () => document.querySelectorAll(".tt-cell").length > 4);
await frames();
)JS";

class DragTooltipsTest : public PageSessionTest {
 protected:
  // The most pop-up windows (tooltips) seen while `span` passes, the pointer
  // nudged by a pixel at its start and half way, and still in between, as
  // long as a tooltip takes to open. The screen is pictured as the first
  // tooltip shows, or at the end when none did.
  int most_popups_during(std::chrono::milliseconds span, const std::string& xid, int x, int y,
                         const std::string& name) {
    const int at_start = viewable_popups(xvfb_.display());
    int most = at_start;
    const auto start = Clock::now();
    pointer_to(xid, x + 1, y);
    bool nudged = false;
    while (Clock::now() - start < span) {
      if (!nudged && Clock::now() - start > span / 2) nudged = pointer_to(xid, x, y);
      std::this_thread::sleep_for(50ms);
      const int now = viewable_popups(xvfb_.display());
      if (now > most && most == at_start) picture(name);
      most = std::max(most, now);
    }
    if (most == at_start) picture(name);
    return most;
  }
};

TEST_F(DragTooltipsTest, NoCardTooltipOpensDuringADragNorStaysAfterTheDrop) {
  // A generated timetable of a full school, its project reopened by the next
  // windows. One worker and a limit the search never reaches: the timetable
  // is there however busy the machine is.
  json::Value made = make_project("Completo", R"JS(
    const imported = await call("import_builtin_example", {id: "ies_completo", replace: true});
    const generated = await call("generate", {opts: {time_limit_seconds: 600, relative_gap_limit: 0.1, seed: 3, workers: 1, portfolio: 1}});
    return {imported: imported.ok, generated: generated.ok};)JS");
  ASSERT_EQ(json::to_text(made), R"({"created":true,"generated":true,"imported":true})");

  // Two cards well inside the grid in sight, in different columns: the
  // dragged one and the one it is held over. Each window lays "Horario" out
  // alike, so the next window finds them at the same places.
  json::Value cards = run_page(std::string(kOpenTimetable) + R"JS(
    const grid = document.querySelector(".tt-grid").getBoundingClientRect();
    const head = document.querySelector(".tt-head").getBoundingClientRect();
    const inside = [...document.querySelectorAll(".tt-cell:not(.locked)")].map((e) => {
      const r = e.getBoundingClientRect();
      return {id: e.dataset.sessionId, day: e.dataset.day, title: e.title,
              x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
    }).filter((c) => c.y > head.bottom + 60 && c.y < grid.bottom - 60 && c.x > grid.left + 80 && c.x < grid.right - 80);
    const from = inside[0];
    const to = inside.find((c) => c.day !== from.day && c.title);
    return {from, to};)JS");
  const json::Value* from = cards.find("from");
  const json::Value* to = cards.find("to");
  ASSERT_TRUE(from && to && from->find("x") && to->find("x")) << json::to_text(cards);
  const int fx = static_cast<int>(from->find("x")->as_int()), fy = static_cast<int>(from->find("y")->as_int());
  const int tx = static_cast<int>(to->find("x")->as_int()), ty = static_cast<int>(to->find("y")->as_int());

  // The window that is dragged in: once "Horario" is up it shows a magenta
  // mark in its top left corner; it records what was under the pointer
  // during the drag, and ends at the next press after the drop.
  Child probe;
  start_probe(probe, std::string(kOpenTimetable) + R"JS(
    const seen = {pressed: null, dropped: false, titlesDuringDrag: []};
    const cellAt = (e) => document.elementFromPoint(e.clientX, e.clientY)?.closest(".tt-cell")?.dataset.sessionId ?? null;
    addEventListener("pointermove", (e) => {
      if (!document.body.classList.contains("vestrano-dragging")) return;
      for (let el = document.elementFromPoint(e.clientX, e.clientY); el; el = el.parentElement) {
        if (el.hasAttribute("title")) seen.titlesDuringDrag.push(el.getAttribute("title"));
      }
    }, true);
    addEventListener("pointerup", () => { seen.dropped = seen.pressed !== null; }, true);
    const mark = document.createElement("div");
    mark.style.cssText = "position:fixed;left:0;top:0;width:6px;height:6px;background:#ff00ff;z-index:2147483647;pointer-events:none";
    await new Promise((done) => {
      addEventListener("pointerdown", (e) => {
        if (seen.pressed === null) { seen.pressed = cellAt(e); mark.remove(); }
        else if (seen.dropped) done();
      }, true);
      document.body.appendChild(mark);
    });
    return seen;)JS",
        true);
  auto ready = probe.line_starting("READY xid=", 60s);
  ASSERT_TRUE(ready.has_value()) << probe.stderr_text();
  const unsigned long xid_number = std::stoul(*ready);
  const std::string xid = std::to_string(xid_number);
  bool up = false;
  for (const auto deadline = Clock::now() + 90s; !up && Clock::now() < deadline;) {
    up = pixel(xid, 2, 2) == "#FF00FF";
    if (!up) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(up) << "the timetable never came up\n" << probe.stderr_text();
  const int none = viewable_popups(xvfb_.display());
  ASSERT_GE(none, 0);

  // The control: resting on a card opens its tooltip (the title shows).
  ASSERT_TRUE(pointer_to(xid, tx - 1, ty));
  ASSERT_TRUE(pointer_to(xid, tx, ty));
  const auto rest = Clock::now();
  bool opened = false;
  while (!opened && Clock::now() - rest < 10s) {
    std::this_thread::sleep_for(50ms);
    opened = viewable_popups(xvfb_.display()) > none;
  }
  ASSERT_TRUE(opened) << "no tooltip over a card at rest: the check below would prove nothing";
  picture("card-tooltip-at-rest");
  // Off the cards (the side bar's blank foot): it closes.
  ASSERT_TRUE(pointer_to(xid, 110, 700));
  for (const auto deadline = Clock::now() + 10s; viewable_popups(xvfb_.display()) > none && Clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(viewable_popups(xvfb_.display()), none);

  // A drag from one card onto the other, held there longer than a tooltip
  // takes to open at rest, then dropped and left still.
  const auto watch = std::max<std::chrono::milliseconds>(2500ms, 3 * std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - rest));
  ASSERT_TRUE(pointer_to(xid, fx, fy));
  ASSERT_EQ(run(xdotool() + "mousedown 1"), 0);
  for (int i = 1; i <= 12; ++i) {
    pointer_to(xid, fx + (tx - fx) * i / 12, fy + (ty - fy) * i / 12);
    std::this_thread::sleep_for(30ms);
  }
  EXPECT_EQ(most_popups_during(watch, xid, tx, ty, "card-drag-held-over-card"), none)
      << "a tooltip opened during the drag";
  ASSERT_EQ(run(xdotool() + "mouseup 1"), 0);
  EXPECT_EQ(most_popups_during(watch, xid, tx, ty, "card-drag-dropped"), none)
      << "a tooltip opened or stayed after the drop";

  // A press on the side bar's blank foot ends the page's record.
  ASSERT_TRUE(pointer_to(xid, 110, 700));
  ASSERT_EQ(run(xdotool() + "click 1"), 0);
  auto result = probe.line_starting("RESULT ", 30s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  auto parsed = json::parse(*result);
  ASSERT_TRUE(parsed.has_value()) << *result;
  const json::Value record = parsed.value();
  // The drag went from the one card to the other, and nothing under the
  // pointer carried a title meanwhile.
  EXPECT_EQ(json::to_text(*record.find("pressed")), json::to_text(*from->find("id"))) << *result;
  EXPECT_EQ(json::to_text(*record.find("titlesDuringDrag")), "[]") << *result;
  ASSERT_TRUE(close_as_user(xvfb_.display(), xid_number));
  EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
}

}  // namespace
}  // namespace vestrano::window_test
