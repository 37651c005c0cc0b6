// The distribution page's timeline in the window's own engine (WebKitGTK
// under Xvfb), on a week of the per-day grid with a 30-minute break without
// a name: the break reads "Descanso" whole, clear of its trash button; the
// break-placing hint covers no hour tick; the slot editor's kind list reads
// "Descanso (no computa)" whole. Both states are pictured.
#include <gtest/gtest.h>

#include <fstream>

#include "core/json/text.h"
#include "tests/window/window_fixture.h"

namespace vestrano::window_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kGridHelpers = R"JS(
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const until = async (what, check, ms = 40000) => {
  const end = Date.now() + ms;
  for (;;) {
    const v = check();
    if (v) return v;
    if (Date.now() > end) throw new Error("no llegó: " + what);
    await new Promise((r) => setTimeout(r, 25));
  }
};
const openGrid = async () => {
  await until("el proyecto abierto", () => document.querySelector(".nav-item:not(:disabled)"));
  [...document.querySelectorAll(".nav-item")].find((b) => b.textContent === "Distribución").click();
  await until("la rejilla", () => document.querySelector("#slot-MON_brk"));
  await frames();
};
const box = (el) => el.getBoundingClientRect();
const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
)JS";

class GridLookTest : public WindowSessionTest {
 protected:
  // Runs a script in a fresh window; with a picture name, the screen is
  // pictured once the script has answered, before the window is closed.
  json::Value run_page(const std::string& script, const std::string& picture = "") {
    const std::string file = (dir_ / "script.js").string();
    std::ofstream(file) << kGridHelpers << script;
    Child probe;
    std::vector<std::string> argv = {VESTRANO_PROBE_EXE, "--script", file};
    if (!picture.empty()) argv.push_back("--keep-open");
    EXPECT_TRUE(probe.start(argv, env()));
    auto ready = probe.line_starting("READY xid=", 60s);
    EXPECT_TRUE(ready.has_value()) << probe.stderr_text();
    if (!ready) return {};
    auto result = probe.line_starting("RESULT ", 90s);
    EXPECT_TRUE(result.has_value()) << probe.stderr_text();
    if (!picture.empty()) {
      const std::filesystem::path shots = std::filesystem::path(VESTRANO_BUILD_DIR) / "window-screenshots";
      std::filesystem::create_directories(shots);
      EXPECT_EQ(run("import -display " + xvfb_.display() + " -window root '" + (shots / (picture + ".png")).string() +
                    "'"),
                0);
      EXPECT_TRUE(close_as_user(xvfb_.display(), std::stoul(*ready)));
    }
    EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
    if (!result) return {};
    auto parsed = json::parse(*result);
    EXPECT_TRUE(parsed.has_value()) << *result;
    return parsed ? parsed.value() : json::Value{};
  }
};

TEST_F(GridLookTest, AShortBreakThePlacingHintAndTheKindListReadWholeInTheWindow) {
  std::string path;
  json::write_string(path, (dir_ / "work" / "Rejilla.vestrano").string());
  json::Value made = run_page(R"JS(
    const path = )JS" + path + R"JS(;
    const created = await call("create_project", {path});
    const names = ["Lunes", "Martes", "Miércoles", "Jueves", "Viernes"];
    const days = ["MON", "TUE", "WED", "THU", "FRI"].map((id, position) => ({id, code: id, label: names[position], position, enabled: true}));
    const slots = [[495, 550], [550, 605], [605, 660], [660, 690, "brk"], [690, 745], [745, 800], [800, 855]];
    const periods = days.flatMap((d) => slots.map(([a, b, brk], i) =>
      ({id: d.id + "_" + (brk || "c" + i), day_id: d.id, label: "", position: i, start_min: a, end_min: b, kind: brk ? "break" : "slot"})));
    const replaced = await call("replace_grid", {mode: "custom", days, templateSlots: [], periods});
    localStorage.setItem("vestrano.recentProjects", JSON.stringify([{path, name: "Rejilla", savedAt: 1}]));
    return {created: created.ok, replaced: replaced.ok};)JS");
  ASSERT_EQ(json::to_text(made), R"({"created":true,"replaced":true})");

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
  EXPECT_EQ(json::to_text(placing), R"({"faults":[]})");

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
  EXPECT_EQ(json::to_text(editor), R"x({"faults":[],"text":"Descanso (no computa)"})x");
}

}  // namespace
}  // namespace vestrano::window_test
