// The sidebar's recent projects in the window's own engine (WebKitGTK under
// Xvfb), the pointer driven through the X server: a recent project that
// turns out to be missing goes from the list when clicked, and its tooltip
// (the old path) goes with it while the pointer rests where the row was.
#include <gtest/gtest.h>

#include <thread>

#include "core/json/text.h"
#include "tests/window/page_session.h"

namespace vestrano::window_test {
namespace {

using namespace std::chrono_literals;

class RecentTooltipTest : public PageSessionTest {};

TEST_F(RecentTooltipTest, AMissingRecentProjectTakesItsTooltipAlongWhenItGoes) {
  // A project that exists (reopened at start) and, below it, one whose file is gone.
  std::string kept, missing;
  json::write_string(kept, (dir_ / "work" / "Existe.vestrano").string());
  json::write_string(missing, (dir_ / "work" / "Perdido.vestrano").string());
  json::Value made = run_page("const created = await call(\"create_project\", {path: " + kept + "});\n" +
                              "localStorage.setItem(\"vestrano.recentProjects\", JSON.stringify([" +
                              "{path: " + kept + ", name: \"Existe\", savedAt: 2}, {path: " + missing +
                              ", name: \"Perdido\", savedAt: 1}]));\nreturn {created: created.ok};");
  ASSERT_EQ(json::to_text(made), R"({"created":true})");

  // The next window reopens the project that exists and answers where the
  // missing one's row lies; once that row has gone from the list, it shows
  // a magenta mark in its top left corner.
  Child probe;
  start_probe(probe, R"JS(
    await until("el proyecto abierto", () => document.querySelector(".recent-item.current"));
    const row = await until("la fila del perdido",
        () => [...document.querySelectorAll(".recent-item")].find((r) => r.textContent.includes("Perdido")));
    const mark = document.createElement("div");
    mark.style.cssText = "position:fixed;left:0;top:0;width:6px;height:6px;background:#ff00ff;z-index:2147483647;pointer-events:none";
    const watch = new MutationObserver(() => {
      if (row.isConnected) return;
      watch.disconnect();
      document.body.appendChild(mark);
    });
    watch.observe(document.body, {subtree: true, childList: true});
    await frames();
    const r = row.getBoundingClientRect();
    return {title: row.title, x: Math.round(r.left + r.width / 3), y: Math.round(r.top + r.height / 2)};)JS",
              true);
  auto ready = probe.line_starting("READY xid=", 60s);
  ASSERT_TRUE(ready.has_value()) << probe.stderr_text();
  const unsigned long xid_number = std::stoul(*ready);
  const std::string xid = std::to_string(xid_number);
  auto result = probe.line_starting("RESULT ", 90s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  auto parsed = json::parse(*result);
  ASSERT_TRUE(parsed.has_value()) << *result;
  const json::Value& row = parsed.value();
  ASSERT_TRUE(row.find("x") && row.find("y")) << *result;
  ASSERT_EQ(json::to_text(*row.find("title")), missing);
  const int x = static_cast<int>(row.find("x")->as_int()), y = static_cast<int>(row.find("y")->as_int());
  const int none = viewable_popups(xvfb_.display());
  ASSERT_GE(none, 0);

  // The control: resting on the row opens its tooltip.
  ASSERT_TRUE(pointer_to(xid, x - 1, y));
  ASSERT_TRUE(pointer_to(xid, x, y));
  const auto rest = Clock::now();
  bool opened = false;
  while (!opened && Clock::now() - rest < 10s) {
    std::this_thread::sleep_for(50ms);
    opened = viewable_popups(xvfb_.display()) > none;
  }
  ASSERT_TRUE(opened) << "no tooltip over the row at rest: the check below would prove nothing";
  picture("recent-tooltip-at-rest");
  const auto took = Clock::now() - rest;

  // The click, the hand trembling by a pixel while the button is down, as
  // long as a tooltip takes to open: the engine reads what is under the
  // pointer again. The file is missing, so the row goes; the pointer stays put.
  const auto watch = std::max<std::chrono::milliseconds>(
      2500ms, 3 * std::chrono::duration_cast<std::chrono::milliseconds>(took));
  ASSERT_EQ(run(xdotool() + "mousedown 1"), 0);
  ASSERT_TRUE(pointer_to(xid, x + 1, y));
  for (const auto start = Clock::now();
       viewable_popups(xvfb_.display()) == none && Clock::now() - start < watch;) {
    std::this_thread::sleep_for(50ms);
  }
  picture("recent-tooltip-button-down");
  ASSERT_EQ(run(xdotool() + "mouseup 1"), 0);
  bool gone = false;
  for (const auto deadline = Clock::now() + 30s; !gone && Clock::now() < deadline;) {
    gone = pixel(xid, 2, 2) == "#FF00FF";
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(gone) << "the missing project's row did not go\n" << probe.stderr_text();
  // No tooltip is over the place where the row was, however long the pointer
  // rests there: watched for longer than a tooltip took to open at rest.
  int most = none;
  bool pictured = false;
  for (const auto start = Clock::now(); Clock::now() - start < watch;) {
    std::this_thread::sleep_for(50ms);
    const int now = viewable_popups(xvfb_.display());
    if (now > none && !pictured) pictured = picture("recent-tooltip-after-the-row-went") == 0;
    most = std::max(most, now);
  }
  if (!pictured) picture("recent-tooltip-after-the-row-went");
  EXPECT_EQ(most, none) << "the gone row's tooltip showed over the sidebar";

  ASSERT_TRUE(close_as_user(xvfb_.display(), xid_number));
  EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
}

}  // namespace
}  // namespace vestrano::window_test
