// The distribution page's timeline in the window's own engine (WebKitGTK
// under Xvfb), on a week of the per-day grid with a 30-minute break without
// a name: the break reads "Descanso" whole, clear of its trash button; the
// break-placing hint covers no hour tick; the slot editor's kind list reads
// "Descanso (no computa)" whole. Both states are pictured.
#include <gtest/gtest.h>

#include "core/json/text.h"
#include "tests/window/page_session.h"

namespace vestrano::window_test {
namespace {

using namespace std::chrono_literals;

// Opening "Distribución" on the reopened project, and boxes that overlap or not.
constexpr const char* kGridHelpers = R"JS(
const openGrid = async () => {
  await until("el proyecto abierto", () => document.querySelector(".nav-item:not(:disabled)"));
  [...document.querySelectorAll(".nav-item")].find((b) => b.textContent === "Distribución").click();
  await until("la rejilla", () => document.querySelector("#slot-MON_brk"));
  await frames();
};
const box = (el) => el.getBoundingClientRect();
const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
)JS";

// Hands its helpers to the base class, which puts them after the shared waits and before every
// script, so openGrid can call until and frames.
class GridLookTest : public PageSessionTest {
 protected:
  GridLookTest() : PageSessionTest(kGridHelpers) {}
};

// One window stores the grid, then two more each reopen that project from the recent list. Each
// page script gathers what it finds wrong as strings, so a failed comparison prints the measured
// sizes instead of a bare false.
TEST_F(GridLookTest, AShortBreakThePlacingHintAndTheKindListReadWholeInTheWindow) {
  // The steps run as the body of an async function inside make_project. In the slot list only
  // [660, 690, "brk"] has a third item, so on Monday it becomes id "MON_brk", kind "break", 690 -
  // 660 = 30 minutes long. The index counts the break too, so the ids run c0, c1, c2, brk, c4, c5,
  // c6. The scripts below find the break by "#slot-MON_brk", so that id must stay in step with
  // them.
  json::Value made = make_project("Rejilla", R"JS(
    const names = ["Lunes", "Martes", "Miércoles", "Jueves", "Viernes"];
    const days = ["MON", "TUE", "WED", "THU", "FRI"].map((id, position) => ({id, code: id, label: names[position], position, enabled: true}));
    const slots = [[495, 550], [550, 605], [605, 660], [660, 690, "brk"], [690, 745], [745, 800], [800, 855]];
    const periods = days.flatMap((d) => slots.map(([a, b, brk], i) =>
      ({id: d.id + "_" + (brk || "c" + i), day_id: d.id, label: "", position: i, start_min: a, end_min: b, kind: brk ? "break" : "slot"})));
    const replaced = await call("replace_grid", {mode: "custom", days, templateSlots: [], periods});
    return {replaced: replaced.ok};)JS");
  // Stops here on failure, since the later windows would only wait for a break that was never
  // stored.
  ASSERT_EQ(json::to_text(made), R"({"created":true,"replaced":true})");

  // The script ends with the hint still showing, because the picture is taken after it answers.
  // Hidden tick labels are skipped, and boxes that merely touch count as apart.
  json::Value placing = run_page(R"JS(
    await openGrid();
    const brk = document.querySelector("#slot-MON_brk");
    const label = brk.querySelector(".tl-label");
    const faults = [];
    if (label.textContent !== "Descanso") faults.push("nombre " + label.textContent);
    if (label.scrollWidth > label.clientWidth || label.scrollHeight > label.clientHeight)
      faults.push("Descanso cortado " + [label.scrollWidth, label.clientWidth, label.scrollHeight, label.clientHeight]);
    if (!apart(box(label), box(brk.querySelector(".tl-x")))) faults.push("la papelera tapa Descanso");
    const row = document.querySelector(".day-row");
    [...row.querySelectorAll("button")].find((b) => b.textContent === "＋ Descanso").click();
    const hint = await until("la pista", () => row.querySelector(".tl-place-hint"));
    await frames();
    for (const tick of row.querySelectorAll(".tl-tick-label"))
      if (getComputedStyle(tick).visibility !== "hidden" && !apart(box(hint), box(tick))) faults.push("la pista tapa " + tick.textContent);
    return {faults};)JS",
                                  "distribucion-descanso");
  // A wait that runs out also fails here, as the probe then answers with an "exception" object.
  EXPECT_EQ(json::to_text(placing), R"({"faults":[]})");

  // A new window, so the placing mode begun above is gone. Press and release share one point, with
  // no movement between them. The chosen option's text is measured on a canvas in the list's own
  // font against the width inside its padding: 180 px less 8 and 24 leaves 148, and up to 148.5
  // passes.
  json::Value editor = run_page(R"JS(
    await openGrid();
    const body = document.querySelector("#slot-MON_brk .tl-block-body");
    const r = box(body);
    const at = {bubbles: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, pointerId: 1, isPrimary: true, button: 0};
    body.dispatchEvent(new PointerEvent("pointerdown", at));
    window.dispatchEvent(new PointerEvent("pointerup", at));
    const kind = await until("el editor", () => document.querySelector(".tl-popover .tl-edit-kind"));
    await frames();
    const cs = getComputedStyle(kind);
    const canvas = document.createElement("canvas").getContext("2d");
    canvas.font = cs.font;
    const text = kind.selectedOptions[0].text;
    const room = kind.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
    const faults = [];
    if (canvas.measureText(text).width > room + 0.5) faults.push(text + " no cabe en " + room);
    const pop = box(document.querySelector(".tl-popover"));
    const del = box([...document.querySelectorAll(".tl-popover button")].find((b) => b.textContent === "Eliminar"));
    if (del.right > pop.right) faults.push("Eliminar fuera del editor");
    return {text, faults};)JS",
                                 "distribucion-editor");
  // The x delimiter is needed because the text itself contains a parenthesis followed by a quote,
  // which would end a plain raw string. Keys are compared in the order to_text writes them,
  // "faults" first, though the script returns text first.
  EXPECT_EQ(json::to_text(editor), R"x({"faults":[],"text":"Descanso (no computa)"})x");
}

}  // namespace
}  // namespace vestrano::window_test
