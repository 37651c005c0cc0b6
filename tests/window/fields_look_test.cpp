// The page's fields in the window's own engine (WebKitGTK under Xvfb), on an
// imported example: the page's field style is in force instead of the GTK
// look, fields are as high as in Chromium (30 px, the browser tests' number)
// and the rows of "Sesiones" 48 px, and a name too long for its select ends in
// "…" with the whole name in its tooltip; a name of "Sesiones" shows over two
// lines in a 40 px box under its unseen list. At the smallest window and at
// the common laptop size the tables keep their names in sight. Each page is
// pictured as well.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "core/json/text.h"
#include "tests/window/page_session.h"

namespace vestrano::window_test {
namespace {

using namespace std::chrono_literals;

// What every page script may use besides the waits: opening a page of the
// sidebar once the newest recent project has reopened, and the faults of the
// fields in sight measured against the page's own field style.
constexpr const char* kPageHelpers = R"JS(
const openTab = async (label, title) => {
  await until("el proyecto abierto", () => document.querySelector(".nav-item:not(:disabled)"));
  [...document.querySelectorAll(".nav-item")].find((b) => b.textContent === label).click();
  await until(title, () => [...document.querySelectorAll(".card-head h2")].some((h) => h.textContent.includes(title)));
  await frames();
};
// Chromium draws these fields 30 px high; the window may differ by 2 px.
const fieldFaults = () => {
  const faults = [];
  const canvas = document.createElement("canvas").getContext("2d");
  const fields = [...document.querySelectorAll("select.field, input.field[type=number]")].filter((el) => !el.closest(".choice"));
  // Name choices: a 40 px box with the name on up to two lines, whole or in
  // "…" with the whole name in the tooltip, the list laid over it unseen.
  const choices = [...document.querySelectorAll(".choice")];
  for (const box of choices) {
    const select = box.querySelector("select");
    const text = box.querySelector(".choice-text");
    const name = select.selectedOptions[0] ? select.selectedOptions[0].text : "";
    const what = select.getAttribute("aria-label") + " «" + name + "»: ";
    const h = box.getBoundingClientRect().height;
    if (Math.abs(h - 40) > 2) faults.push(what + "alto " + h);
    if (getComputedStyle(select).opacity !== "0") faults.push(what + "lista visible");
    const whole = text.scrollHeight <= text.clientHeight + 1 && text.scrollWidth <= text.clientWidth + 1;
    if (!whole && select.title !== name) faults.push(what + "cortado sin el nombre entero en «" + select.title + "»");
  }
  for (const el of fields) {
    const cs = getComputedStyle(el);
    const select = el.tagName === "SELECT";
    const text = select ? (el.selectedOptions[0] ? el.selectedOptions[0].text : "") : el.value || el.placeholder;
    const what = (el.getAttribute("aria-label") || el.title || el.tagName) + " «" + text + "»: ";
    const appearance = cs.getPropertyValue("appearance") || cs.getPropertyValue("-webkit-appearance");
    if (appearance !== (select ? "none" : "textfield")) faults.push(what + "appearance " + appearance);
    const h = el.getBoundingClientRect().height;
    if (Math.abs(h - 30) > 2) faults.push(what + "alto " + h);
    const look = [cs.borderTopWidth, cs.borderTopLeftRadius, cs.paddingTop, cs.paddingLeft, cs.fontSize].join(" ");
    if (look !== "1px 6px 6px 8px 13px" && !(el.closest(".block-minutes-input"))) faults.push(what + look);
    if (select) {
      canvas.font = cs.font;
      const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
      const fits = canvas.measureText(text).width <= room + 0.5;
      if (cs.textOverflow !== "ellipsis") faults.push(what + "text-overflow " + cs.textOverflow);
      if (!fits && !el.title.endsWith(text)) faults.push(what + "cortado sin el nombre entero en «" + el.title + "»");
    }
  }
  return {faults, count: fields.length + choices.length};
};
// Cut headers, name fields that do not hold twenty characters, and sideways
// scrolling of the page itself.
const sizeFaults = () => {
  const faults = [];
  for (const th of document.querySelectorAll("table.data th")) {
    if (th.scrollWidth > th.clientWidth + 0.5) faults.push("cabecera cortada: " + th.textContent);
  }
  const probe = document.body.appendChild(document.createElement("span"));
  probe.style.cssText = "position:fixed;left:-9999px;white-space:pre;";
  for (const input of [...document.querySelectorAll("table.data .name-field input")].slice(0, 3)) {
    const cs = getComputedStyle(input);
    probe.style.font = cs.font;
    probe.textContent = "Mercedes Jiménez Nav";
    const room = input.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
    if (probe.getBoundingClientRect().width > room + 0.5) faults.push("veinte caracteres no caben: " + room + " px");
  }
  probe.remove();
  const content = document.querySelector(".content");
  if (content.scrollWidth > content.clientWidth) faults.push("el área de trabajo se desplaza de lado");
  return faults;
};
)JS";

// The full school example, imported into the project being made.
constexpr const char* kImportExample = R"JS(
    const imported = await call("import_builtin_example", {id: "ies_completo", replace: true});
    return {imported: imported.ok};)JS";

class FieldsLookTest : public PageSessionTest {
 protected:
  FieldsLookTest() : PageSessionTest(kPageHelpers) {}

  static std::string text(const json::Value* v) { return v ? json::to_text(*v) : "<absent>"; }
};

TEST_F(FieldsLookTest, FieldsOfTheSetupPagesHaveThePagesOwnLookInTheWindow) {
  // A project with an example, left as the newest recent project so that
  // the next window reopens it.
  json::Value made = make_project("Completo", kImportExample);
  ASSERT_EQ(json::to_text(made), R"({"created":true,"imported":true})");

  // "Sesiones" of one group: every select and number field, and the rows.
  json::Value sesiones = run_page(R"JS(
    await openTab("Sesiones", "Sesiones");
    document.querySelector(".activities-bar .ss-trigger").click();
    const item = await until("el grupo", () => [...document.querySelectorAll(".ss-item")].find((b) => b.textContent === "1º Bachillerato A"));
    item.click();
    await until("sus sesiones", () => document.querySelector("table.activities tbody tr[data-activity-id]") &&
                 document.querySelector(".activities-bar .ss-current").textContent.startsWith("1º Bachillerato A"));
    await frames();
    const rows = [...document.querySelectorAll("table.activities tbody tr[data-activity-id]:not(.support-row)")]
                   .map((r) => r.getBoundingClientRect().height).filter((h) => Math.abs(h - 48) > 1);
    return {...fieldFaults(), rows};)JS",
                                  "sesiones");
  EXPECT_EQ(text(sesiones.find("faults")), "[]");
  EXPECT_EQ(text(sesiones.find("rows")), "[]") << "rows not 48 px high";
  ASSERT_NE(sesiones.find("count"), nullptr) << text(&sesiones);
  EXPECT_GE(sesiones.find("count")->as_int(), 20);

  // "Profesores" and "Preferencias": their number fields, and pictures.
  for (const auto& [label, title, picture] : {std::tuple{"Profesores", "Profesores", "profesores"},
                                               std::tuple{"Preferencias", "Carga del profesor", "preferencias"}}) {
    SCOPED_TRACE(label);
    json::Value page = run_page(std::string("await openTab(\"") + label + "\", \"" + title + "\");\nreturn fieldFaults();",
                                picture);
    EXPECT_EQ(text(page.find("faults")), "[]");
    ASSERT_NE(page.find("count"), nullptr) << text(&page);
    EXPECT_GE(page.find("count")->as_int(), 1);
  }
}

TEST_F(FieldsLookTest, TablesKeepTheirNamesInSightAtTheSmallestWindowAndAtTheCommonLaptopSize) {
  json::Value made = make_project("Completo", kImportExample);
  ASSERT_EQ(json::to_text(made), R"({"created":true,"imported":true})");

  for (const auto& [width, height] : {std::pair{960, 600}, std::pair{1366, 768}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string wait = "await until(\"the window at " + size + "\", () => innerWidth === " + std::to_string(width) +
                             " && innerHeight === " + std::to_string(height) + ");\n";
    for (const auto& [label, picture] : {std::pair{"Profesores", "profesores-"}, std::pair{"Sesiones", "sesiones-"}}) {
      SCOPED_TRACE(size + " " + label);
      json::Value page = run_page(wait + "await openTab(\"" + label + "\", \"" + label + "\");\n" +
                                      "return {faults: [...fieldFaults().faults, ...sizeFaults()]};",
                                  picture + size, {width, height});
      EXPECT_EQ(text(page.find("faults")), "[]");
    }
  }
}

}  // namespace
}  // namespace vestrano::window_test
