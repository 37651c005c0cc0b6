// Window tests that drive the page with scripts the probe runs in it: the
// waits every script may use, a probe started on a script, a script run in a
// fresh window (resized and pictured when asked), and a project made in one
// window for the next windows to reopen; the pointer moved as a hand moves it
// and the colour of one pixel read back.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "core/json/text.h"
#include "tests/window/window_fixture.h"

namespace vestrano::window_test {

// Waiting in a page script: two animation frames (the layout settled), and
// until a check gives something (after `ms` it throws, naming what did not come).
inline constexpr const char* kPageWaits = R"JS(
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
)JS";

class PageSessionTest : public WindowSessionTest {
 protected:
  // `helpers`: the test's own script helpers, put after kPageWaits before
  // every script it runs.
  explicit PageSessionTest(std::string helpers = "") : helpers_(std::string(kPageWaits) + helpers) {}

  // Starts the probe on a script (after the helpers), with --keep-open when asked.
  void start_probe(Child& probe, const std::string& script, bool keep_open) {
    const std::string file = (dir_ / "script.js").string();
    std::ofstream(file) << helpers_ << script;
    std::vector<std::string> argv = {VESTRANO_PROBE_EXE, "--script", file};
    if (keep_open) argv.push_back("--keep-open");
    ASSERT_TRUE(probe.start(argv, env()));
  }

  // Runs a script in a fresh window and returns what it answered. With a
  // size, the window is resized to it once shown (the script waits for the
  // page to have that size); with a picture name, the screen is pictured
  // once the script has answered, before the window is closed.
  json::Value run_page(const std::string& script, const std::string& picture_name = "",
                       std::pair<int, int> size = {0, 0}) {
    using namespace std::chrono_literals;
    Child probe;
    start_probe(probe, script, !picture_name.empty());
    auto ready = probe.line_starting("READY xid=", 60s);
    EXPECT_TRUE(ready.has_value()) << probe.stderr_text();
    if (!ready) return {};
    if (size.first > 0) {
      const std::string xid = std::to_string(std::stoul(*ready));
      EXPECT_EQ(run(xdotool() + "windowsize " + xid + " " + std::to_string(size.first) + " " +
                    std::to_string(size.second)),
                0);
    }
    auto result = probe.line_starting("RESULT ", 240s);
    EXPECT_TRUE(result.has_value()) << probe.stderr_text();
    if (!picture_name.empty()) {
      EXPECT_EQ(picture(picture_name), 0);
      EXPECT_TRUE(close_as_user(xvfb_.display(), std::stoul(*ready)));
    }
    EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
    if (!result) return {};
    auto parsed = json::parse(*result);
    EXPECT_TRUE(parsed.has_value()) << *result;
    return parsed ? parsed.value() : json::Value{};
  }

  // Makes the project file work/<name>.vestrano in a fresh window: creates
  // it, runs `steps` on it (a script body whose answer is an object), and
  // leaves it as the newest recent project, so that the next window reopens
  // it. Answers `steps`' object with "created" beside.
  json::Value make_project(const std::string& name, const std::string& steps) {
    std::string path, title;
    json::write_string(path, (dir_ / "work" / (name + ".vestrano")).string());
    json::write_string(title, name);
    return run_page("const path = " + path + ";\n" +
                    "const created = await call(\"create_project\", {path});\n" +
                    "const made = await (async () => {\n" + steps + "\n})();\n" +
                    "localStorage.setItem(\"vestrano.recentProjects\", JSON.stringify([{path, name: " + title +
                    ", savedAt: 1}]));\n" + "return {created: created.ok, ...made};");
  }

  // xdotool on the test's own display, ready for its command.
  std::string xdotool() const { return "DISPLAY=" + xvfb_.display() + " xdotool "; }

  // The pointer to a point of the window, as a hand moves it.
  bool pointer_to(const std::string& xid, int x, int y) {
    return run(xdotool() + "mousemove --window " + xid + " " + std::to_string(x) + " " + std::to_string(y)) == 0;
  }

  // The colour of one pixel of the window, as ImageMagick writes it (#RRGGBB).
  std::string pixel(const std::string& xid, int x, int y) {
    const std::string file = (dir_ / "pixel.txt").string();
    run("import -display " + xvfb_.display() + " -window " + xid + " -crop 1x1+" + std::to_string(x) + "+" +
        std::to_string(y) + " -depth 8 txt:- > '" + file + "' 2>/dev/null");
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto hash = text.find('#', text.find('\n'));
    return hash == std::string::npos ? "" : text.substr(hash, 7);
  }

 private:
  std::string helpers_;
};

}  // namespace vestrano::window_test
