// The real window under an Xvfb display of the test's own: start-up and its
// sizes, the bridge (commands, refusals, events), zoom and monitor, local
// storage across a restart, the GTK dialogs answered by keystrokes (the save
// dialog's extension and its question, the names it refuses, the folder each
// chooser starts in), the right-click menu, and closing
// the window as a user does. The page is driven by scripts the probe
// runs in it; the program itself is also run as it is shipped.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cerrno>
#include <thread>

#include "core/db/project_file.h"
#include "core/json/text.h"
#include "tests/updater/update_fixture.h"
#include "tests/window/window_fixture.h"

namespace vestrano::window_test {
namespace {

using namespace std::chrono_literals;

class WindowTest : public WindowSessionTest {
 protected:

  // Starts the probe with a script (and --keep-open when asked); `extra`
  // adds to the environment (the stand-in solver's script).
  void start_probe(Child& probe, const std::string& script, bool keep_open,
                   const std::map<std::string, std::string>& extra = {}) {
    const std::string file = (dir_ / "script.js").string();
    std::ofstream(file) << script;
    std::vector<std::string> argv = {VESTRANO_PROBE_EXE, "--script", file};
    if (keep_open) argv.push_back("--keep-open");
    auto environment = env();
    environment.insert(extra.begin(), extra.end());
    ASSERT_TRUE(probe.start(argv, environment));
  }

  struct Outcome {
    json::Value result;
    json::Value native;
    std::string stderr_text;
    std::optional<int> exit;
  };

  // Runs one script in a fresh program and lets it close its window.
  Outcome run_script(const std::string& script, const std::map<std::string, std::string>& extra = {}) {
    Child probe;
    start_probe(probe, script, false, extra);
    Outcome out;
    auto result = probe.line_starting("RESULT ", 60s);
    auto native = probe.line_starting("NATIVE ", 10s);
    out.exit = probe.wait_exit(30s);
    out.stderr_text = probe.stderr_text();
    EXPECT_TRUE(result.has_value()) << out.stderr_text;
    if (result) out.result = json::parse(*result).value();
    if (native) out.native = json::parse(*native).value();
    EXPECT_EQ(out.exit, 0) << out.stderr_text;
    return out;
  }

  std::string quoted(const std::string& text) {
    std::string out;
    json::write_string(out, text);
    return out;
  }

  static std::string text(const json::Value& v) { return json::to_text(v); }

  // Reaps children that have ended (orphans handed to us included); true when
  // no child of ours is left at all.
  // The names of the children still there (for failure messages).
  std::string children_left() {
    std::string names;
    for (pid_t child : children_of(getpid())) {
      if (child != xvfb_.pid()) names += command_name(child) + " (" + std::to_string(child) + ") ";
    }
    return names;
  }

  // No solver is left once the program has ended (an orphaned one would have
  // come to us).
  bool no_solver_left(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      bool any = false;
      for (pid_t child : children_of(getpid())) any = any || command_name(child) == "vestrano-engine";
      if (!any) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  bool no_children_left(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      std::vector<pid_t> left = children_of(getpid());
      std::erase(left, xvfb_.pid());
      if (left.empty()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Whether a window of exactly this title is shown.
  bool shown(const std::string& title) {
    return run("DISPLAY=" + xvfb_.display() + " xdotool search --onlyvisible --name '^" + title +
               "$' >/dev/null 2>&1") == 0;
  }

  // Runs one xdotool command (`key Return`, `type prueba`) if the window
  // titled `title` is shown and has the focus: a key goes to whatever is
  // focused, and must not reach another window. True when it was sent.
  bool send_once(const std::string& title, const std::string& command) {
    const std::string x = "DISPLAY=" + xvfb_.display() + " xdotool ";
    const std::string search = x + "search --onlyvisible --name '^" + title + "$'";
    const std::string send = "w=$(" + search + " 2>/dev/null | head -n 1) && [ -n \"$w\" ] && " + x +
                             "windowfocus --sync \"$w\" >/dev/null 2>&1 && [ \"$(" + x +
                             "getwindowfocus 2>/dev/null)\" = \"$w\" ] && " + x + command + " >/dev/null 2>&1";
    return run(send) == 0;
  }

  // Waits for the window titled `title` (30 s at most) and sends it one
  // command as send_once() does.
  bool send_to(const std::string& title, const std::string& command) {
    for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline;) {
      if (send_once(title, command)) return true;
      std::this_thread::sleep_for(200ms);
    }
    ADD_FAILURE() << command << " did not reach " << title;
    return false;
  }

  // Presses `key` in the window titled `title` until `done` holds (30 s at
  // most): a chooser may take the first Return for its name completion. A
  // window that goes while a press is on its way (a slow build closes it
  // late) is no failure: `done` tells whether it went as it should.
  template <class Done>
  bool press_until(const std::string& title, const std::string& key, Done done) {
    for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline;) {
      if (done()) return true;
      if (shown(title)) send_once(title, "key " + key);
      for (const auto settle = Clock::now() + 1s; Clock::now() < settle && !done();) {
        std::this_thread::sleep_for(50ms);
      }
    }
    return done();
  }

  // Waits until no window of that title is shown; false after 30 s.
  bool gone(const std::string& title) {
    for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline;) {
      if (!shown(title)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Waits until the window of that title is shown; false after 30 s.
  bool appears(const std::string& title) {
    for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline;) {
      if (shown(title)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

};

TEST_F(WindowTest, StartsWarmAtItsSizesAndClosingEndsTheSolverAndTheProgram) {
  Child probe;
  start_probe(probe, R"(
    return {state: await call("get_state"), version: await call("version", {}, "app"),
            title: await call("title", {}, "window"), inner: await call("inner_size", {}, "window"),
            location: location.href};)",
              true);
  auto ready = probe.line_starting("READY xid=", 60s);
  ASSERT_TRUE(ready.has_value()) << probe.stderr_text();
  const unsigned long xid = std::stoul(*ready);
  auto result = probe.line_starting("RESULT ", 30s);
  auto native = probe.line_starting("NATIVE ", 10s);
  ASSERT_TRUE(result && native) << probe.stderr_text();
  EXPECT_EQ(normal_json(*result),
            normal_json(R"({"state":{"ok":false,"error":{"code":"no_project","message":"no hay proyecto abierto"}},)"
            R"("version":{"ok":true,"value":"0.2.5"},)"
            R"("title":{"ok":true,"value":"Vestrano — Generador de horarios"},)"
            R"("inner":{"ok":true,"value":{"width":1320,"height":840}},)"
            R"("location":"vestrano-app://app/index.html"})"));
  EXPECT_EQ(normal_json(*native),
            normal_json(R"({"title":"Vestrano — Generador de horarios","zoom":1.0,"width":1320,"height":840,)"
                        R"("minWidth":960,"minHeight":600,"uri":"vestrano-app://app/index.html"})"));
  EXPECT_EQ(minimum_size_hint(xvfb_.display(), xid), std::make_pair(960, 600));

  // The solver is warmed up with no project open.
  std::vector<pid_t> solvers;
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline && probe.stderr_text().find("[warmup_engine] motor listo") == std::string::npos) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(probe.stderr_text().find("[warmup_engine] motor listo"), std::string::npos) << probe.stderr_text();
  for (pid_t child : children_of(probe.pid())) {
    if (command_name(child) == "vestrano-engine") solvers.push_back(child);
  }
  ASSERT_EQ(solvers.size(), 1u);

  // Closed as a user closes it: the program ends and takes its solver along.
  ASSERT_TRUE(close_as_user(xvfb_.display(), xid));
  EXPECT_EQ(probe.wait_exit(20s), 0) << probe.stderr_text();
  EXPECT_TRUE(no_solver_left(30s)) << children_left();
  // WebKit's helper processes end when they see the program gone, which can
  // take a while on a loaded machine; none may stay.
  EXPECT_TRUE(no_children_left(30s)) << children_left();
  EXPECT_NE(::kill(solvers[0], 0), 0);
  EXPECT_EQ(errno, ESRCH);
}

// A page that asks a lot in a row (as it does while the user edits): every
// answer arrives, each the right one, and the window stays whole. Answers
// built in a second JavaScript engine of the program's own, beside WebKit's,
// corrupted the window's memory within a few thousand.
TEST_F(WindowTest, ThousandsOfAnswersInARowLeaveTheWindowWhole) {
  Child probe;
  start_probe(probe, R"(
    await call("create_project", {path: )" + quoted((dir_ / "work" / "muchas.vestrano").string()) + R"(});
    await call("import_builtin_example", {id: "case1_academia", replace: true});
    let answered = 0, wrong = 0;
    for (let round = 0; round < 2000; ++round) {
      const [state, path, again] = await Promise.all([call("get_state"), call("project_path"), call("get_state")]);
      answered += 3;
      if (!state.ok || !again.ok || !path.value?.endsWith("muchas.vestrano") ||
          state.value.teachers.length !== again.value.teachers.length) ++wrong;
    }
    return {answered, wrong};)",
              false);
  auto result = probe.line_starting("RESULT ", 240s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  EXPECT_EQ(normal_json(*result), normal_json(R"({"answered":6000,"wrong":0})"));
  EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
}

TEST_F(WindowTest, CommandsRoundTripThroughTheBridge) {
  const std::string path = (dir_ / "work" / "Colegio.vestrano").string();
  Outcome out = run_script(R"(
    const path = )" + quoted(path) + R"(;
    const before = await call("get_state");
    const created = await call("create_project", {path});
    const again = await call("create_project", {path});
    const teacher = await call("upsert_teacher", {t: {id: "t1", name: "Ana Pérez"}});
    const projectPath = await call("project_path");
    const state = await call("get_state");
    const badArgs = await call("upsert_teacher", {t: 5});
    return {before: before.error.code, created, again: again.ok, teacher, projectPath,
            teachers: state.ok && state.value.teachers.map((t) => t.name), badArgs};)");
  EXPECT_EQ(text(*out.result.find("before")), R"("no_project")");
  EXPECT_EQ(text(*out.result.find("created")), R"({"ok":true,"value":null})");
  EXPECT_EQ(text(*out.result.find("again")), "false");
  EXPECT_EQ(text(*out.result.find("teacher")), R"({"ok":true,"value":null})");
  EXPECT_EQ(text(*out.result.find("projectPath")), R"({"ok":true,"value":)" + quoted(path) + "}");
  EXPECT_EQ(text(*out.result.find("teachers")), R"(["Ana Pérez"])");
  // A decoding failure is the dispatcher's plain text, not an error object.
  const json::Value& bad = *out.result.find("badArgs");
  EXPECT_FALSE(bad.find("ok")->as_bool());
  EXPECT_TRUE(bad.find("error")->is_string()) << text(bad);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(WindowTest, RefusesWhatThePageMayNotCallAndMalformedMessages) {
  Outcome out = run_script(R"(
    const raw = (m) => send(m);
    return [
      await call("set_title", {title: "otro"}, "window"),
      await call("execute", {program: "sh"}, "shell"),
      await call("check", {}, "updater"),
      await call("no_such_command"),
      await call("new", {}, "menu"),
      await raw("get_state"),
      await raw({name: 5}),
      await raw({name: "get_state", args: [1]}),
      await raw(null),
      await raw({group: "", name: "get_state"})
    ];)");
  EXPECT_EQ(text(out.result),
            normal_json(R"([{"ok":false,"error":"Command window.set_title not allowed by ACL"},)"
            R"({"ok":false,"error":"Command shell.execute not allowed by ACL"},)"
            R"({"ok":false,"error":"Command updater.check not allowed by ACL"},)"
            R"({"ok":false,"error":"Command no_such_command not found"},)"
            R"({"ok":false,"error":"Command menu.new not found"},)"
            R"({"ok":false,"error":"mensaje del puente no válido: no es un objeto"},)"
            R"({"ok":false,"error":"mensaje del puente no válido: falta el nombre de la orden"},)"
            R"({"ok":false,"error":"mensaje del puente no válido: los argumentos no son un objeto"},)"
            R"({"ok":false,"error":"mensaje del puente no válido: no es un objeto"},)"
            R"({"ok":false,"error":"Command .get_state not allowed by ACL"}])"));
  // The refused title change left the title alone.
  EXPECT_EQ(out.native.find("title")->as_string(), "Vestrano — Generador de horarios");
}

TEST_F(WindowTest, StaysOnItsOwnPagesServedFromItsOwnScheme) {
  Outcome out = run_script(R"(
    const index = await fetch("/");
    const missing = await fetch("/assets/nothing-here.js");
    location.assign("https://example.invalid/");
    await sleep(500);
    const popup = window.open("https://example.invalid/");
    const frame = document.createElement("iframe");
    frame.src = "https://example.invalid/";
    document.body.appendChild(frame);
    await sleep(500);
    let frameHref = null;
    try { frameHref = frame.contentWindow.location.href; } catch (e) { frameHref = "blocked"; }
    return {index: index.status, missing: missing.status,
            href: location.href, popup: popup === null, frameHref};)");
  EXPECT_EQ(text(out.result),
            normal_json(R"({"index":200,"missing":404,)"
                        R"("href":"vestrano-app://app/index.html","popup":true,"frameHref":"about:blank"})"));
}

TEST_F(WindowTest, EventsReachListenersUntilTheyUnlisten) {
  // The page may listen on its own too: only this script's listeners count,
  // and their ids are reported as 1 and 2 in the order they were made.
  Outcome out = run_script(R"(
    // Record every delivery and pass it on to the page's own handler, which
    // the page may install at any time.
    const got = [];
    let pageBridge = window.__vestranoBridge;
    Object.defineProperty(window, "__vestranoBridge", {configurable: true,
      get() { return {event(m) { got.push(m); pageBridge?.event?.(m); }}; },
      set(v) { pageBridge = v; }});
    const name = "vestrano://portfolio-changed";
    const first = await call("listen", {event: name}, "event");
    const second = await call("listen", {event: name}, "event");
    const ours = (m) => m.id === first.value || m.id === second.value;
    const rename = (m) => ({...m, id: m.id === first.value ? 1 : 2});
    // A listener of our own that stays: events come in order, so once it has
    // an emit, every listener that was to get that emit has it too.
    const stays = await call("listen", {event: name}, "event");
    const reached = async (n) => {
      for (const end = Date.now() + 60000; Date.now() < end; await sleep(20)) {
        if (got.filter((m) => m.id === stays.value).length >= n) return;
      }
    };
    await call("emit", {event: name, payload: true}, "event");
    await call("emit", {event: "otro", payload: 1}, "event");
    await call("emit_to", {target: "main", event: name, payload: {n: 2}}, "event");
    await call("emit_to", {target: "otra", event: name, payload: 3}, "event");
    await reached(2);
    const seen = got.filter(ours).map(rename);
    const gone = await call("unlisten", {event: name, id: first.value}, "event");
    await call("unlisten", {event: name, id: second.value}, "event");
    await call("emit", {event: name, payload: true}, "event");
    await reached(3);
    await call("unlisten", {event: name, id: stays.value}, "event");
    const bad = await call("listen", {}, "event");
    return {distinct: first.ok && second.ok && first.value !== second.value, seen,
            after: got.filter(ours).length, gone, bad: bad.ok};)");
  EXPECT_EQ(text(*out.result.find("distinct")), "true");
  EXPECT_EQ(text(*out.result.find("seen")),
            normal_json(R"([{"event":"vestrano://portfolio-changed","id":1,"payload":true},)"
                        R"({"event":"vestrano://portfolio-changed","id":2,"payload":true},)"
                        R"({"event":"vestrano://portfolio-changed","id":1,"payload":{"n":2}},)"
                        R"({"event":"vestrano://portfolio-changed","id":2,"payload":{"n":2}}])"));
  EXPECT_EQ(text(*out.result.find("after")), "4");
  EXPECT_EQ(text(*out.result.find("gone")), R"({"ok":true,"value":null})");
  EXPECT_EQ(text(*out.result.find("bad")), "false");
}

// A small project the stand-in solver can place: one day, one lesson, one
// activity (a script statement; `path` must be defined).
constexpr const char* kSmallSchool = R"(
    await call("create_project", {path});
    for (const [name, args] of [
        ["set_grid_mode", {mode: "uniform"}],
        ["upsert_day", {d: {id: "lun", code: "L", label: "Lunes", position: 0}}],
        ["upsert_template_slot", {t: {id: "s1", label: "1ª", position: 0, start_min: 480, end_min: 535}}],
        ["upsert_teacher", {t: {id: "t1", name: "Ana"}}],
        ["upsert_group", {g: {id: "g1", name: "1A"}}],
        ["upsert_subject", {s: {id: "m1", name: "Mates", features: []}}],
        ["upsert_activity", {a: {id: "a1", group_id: "g1", subject_id: "m1", teacher_id: "t1",
                                 hours_per_week: 1, block_size: 1, room_required: []}}]]) {
      const r = await call(name, args);
      if (!r.ok) throw new Error(name + ": " + JSON.stringify(r.error));
    }
)";

TEST_F(WindowTest, TheBackEndsEventReachesThePageDuringAGeneration) {
  // The stand-in streams one timetable, then its result.
  const std::string engine_script =
      R"({"ping":[{"pong":true}],"solve":[)"
      R"({"raw":"{\"id\":\"{id}\",\"kind\":\"progress\",\"solution\":{\"index\":0,\"status\":\"FEASIBLE\",)"
      R"(\"sessions\":[{\"activity\":\"a1\",\"day\":\"lun\",\"period\":\"3:luns1\"}]}}\n"},)"
      R"({"result":{"schema":3,"status":"FEASIBLE","objective_value":0.0,)"
      R"("sessions":[{"activity":"a1","day":"lun","period":"3:luns1"}],)"
      R"("solutions":[{"index":0,"status":"FEASIBLE","objective_value":0.0,)"
      R"("sessions":[{"activity":"a1","day":"lun","period":"3:luns1"}]}],"warnings":[]}}]})";
  Outcome out = run_script(R"(
    const got = [];
    let pageBridge = window.__vestranoBridge;
    Object.defineProperty(window, "__vestranoBridge", {configurable: true,
      get() { return {event(m) { got.push(m); pageBridge?.event?.(m); }}; },
      set(v) { pageBridge = v; }});
    const path = )" + quoted((dir_ / "work" / "gen.vestrano").string()) + ";" + kSmallSchool + R"(
    const l = await call("listen", {event: "vestrano://portfolio-changed"}, "event");
    const gen = await call("generate", {opts: {time_limit_seconds: 20, seed: 1, workers: 1}});
    for (const end = Date.now() + 60000; Date.now() < end && !got.some((m) => m.id === l.value);) await sleep(20);
    return {ok: gen.ok, status: gen.ok ? gen.value.status : gen.error,
            payloads: got.filter((m) => m.id === l.value).map((m) => m.payload)};)",
                           {{"VESTRANO_ENGINE_SCRIPT", engine_script}});
  EXPECT_EQ(text(out.result), normal_json(R"({"ok":true,"status":"FEASIBLE","payloads":[true]})"))
      << out.stderr_text;
}

TEST_F(WindowTest, ClosingDuringAGenerationEndsItTheSolverAndTheProgram) {
  Child probe;
  start_probe(probe, R"(
    const path = )" + quoted((dir_ / "work" / "long.vestrano").string()) + ";" + kSmallSchool + R"(
    call("generate", {opts: {time_limit_seconds: 600, seed: 1, workers: 1}});
    for (const end = Date.now() + 60000; Date.now() < end;) {
      const edit = await call("upsert_teacher", {t: {id: "t2", name: "Bea"}});
      if (!edit.ok && edit.error.code === "generation_active") return {running: true};
      await sleep(20);
    }
    return {running: false};)",
              true, {{"VESTRANO_ENGINE_SCRIPT", R"({"ping":[{"pong":true}],"solve":[{"sleep_ms":600000}]})"}});
  auto ready = probe.line_starting("READY xid=", 60s);
  ASSERT_TRUE(ready.has_value()) << probe.stderr_text();
  auto result = probe.line_starting("RESULT ", 90s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  EXPECT_EQ(normal_json(*result), normal_json(R"({"running":true})"));
  // No question asked: the window goes, and with it the run and the solver,
  // which would otherwise go on for ten minutes.
  ASSERT_TRUE(close_as_user(xvfb_.display(), std::stoul(*ready)));
  EXPECT_EQ(probe.wait_exit(60s), 0) << probe.stderr_text();
  EXPECT_TRUE(no_solver_left(30s)) << children_left();
  // WebKit's helper processes end when they see the program gone, which can
  // take a while on a loaded machine; none may stay.
  EXPECT_TRUE(no_children_left(30s)) << children_left();
}

TEST_F(WindowTest, WithoutADisplayTheProgramEndsWithStatus101) {
  Child program;
  auto environment = env();
  environment["DISPLAY"] = ":9999";
  ASSERT_TRUE(program.start({VESTRANO_PROGRAM_EXE}, environment));
  EXPECT_EQ(program.wait_exit(30s), 101);
  EXPECT_NE(program.stderr_text().find("error ejecutando Vestrano: "), std::string::npos) << program.stderr_text();
  EXPECT_TRUE(no_children_left(5s)) << "started without a window: " << children_left();
}

TEST_F(WindowTest, ZoomsTheViewAndReportsTheMonitor) {
  // The page sets its own zoom at start; the script waits for that first.
  Outcome out = run_script(R"(
    await sleep(1500);
    return {zoom: await call("set_webview_zoom", {value: 1.25}, "webview"),
            tooSmall: (await call("set_webview_zoom", {value: 0}, "webview")).ok,
            notANumber: (await call("set_webview_zoom", {value: "2"}, "webview")).ok,
            monitor: (await call("current_monitor", {}, "window")).value,
            scale: await call("scale_factor", {}, "window")};)");
  EXPECT_EQ(text(*out.result.find("zoom")), normal_json(R"({"ok":true,"value":null})"));
  EXPECT_EQ(text(*out.result.find("tooSmall")), "false");
  EXPECT_EQ(text(*out.result.find("notANumber")), "false");
  const json::Value& monitor = *out.result.find("monitor");
  EXPECT_EQ(text(*monitor.find("size")), normal_json(R"({"width":1600,"height":1000})")) << text(monitor);
  EXPECT_EQ(text(*monitor.find("position")), normal_json(R"({"x":0,"y":0})"));
  EXPECT_EQ(monitor.find("scaleFactor")->as_number(), 1.0);
  EXPECT_EQ(out.result.find("scale")->find("value")->as_number(), 1.0);
  EXPECT_EQ(out.native.find("zoom")->as_number(), 1.25);
}

TEST_F(WindowTest, LocalStorageIsKeptAcrossARestart) {
  Outcome first = run_script(R"(
    const before = localStorage.getItem("vestrano.uiZoom");
    localStorage.setItem("vestrano.uiZoom", "1.25");
    return {before};)");
  EXPECT_EQ(text(first.result), R"({"before":null})");
  Outcome second = run_script(R"(return {after: localStorage.getItem("vestrano.uiZoom")};)");
  EXPECT_EQ(text(second.result), R"({"after":"1.25"})");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "vestrano")) << "not in the XDG data folder";
}

TEST_F(WindowTest, NativeDialogsAnswerWhatTheUserDid) {
  const std::string chosen = (dir_ / "work" / "Elegido.vestrano").string();
  std::ofstream(chosen) << "x";
  Child probe;
  start_probe(probe, R"(
    const filters = [{name: "Vestrano", extensions: ["vestrano"]}];
    const opened = await call("open", {title: "Abrir proyecto", filters, defaultPath: )" + quoted(chosen) + R"(},
                              "dialog");
    const cancelled = await call("save", {title: "Guardar proyecto", filters}, "dialog");
    const yes = await call("message", {title: "Pregunta", message: "¿Seguro?", okLabel: "Instalar y reiniciar",
                                       cancelLabel: "Más tarde"}, "dialog");
    const no = await call("message", {title: "Otra", message: "¿Seguro?", okLabel: "Sí", cancelLabel: "No"}, "dialog");
    return {opened, cancelled, yes, no};)",
              false);
  ASSERT_TRUE(probe.line_starting("READY xid=", 60s).has_value()) << probe.stderr_text();
  const std::string x = "DISPLAY=" + xvfb_.display() + " xdotool ";
  // Each dialog is found by its title and answered by a key, pressed again
  // until the dialog has gone (a chooser takes Return only once it has
  // selected the file it was given). A key goes to whatever has the focus,
  // so it is pressed only while the focus is still on that dialog: a press
  // meant for a dialog that has just closed must not answer the next one.
  // The answers are judged by what the page received.
  auto answer = [&](const std::string& title, const std::string& key) {
    const std::string search = x + "search --onlyvisible --name '^" + title + "$'";
    const std::string press = "w=$(" + search + " 2>/dev/null | head -n 1) && [ -n \"$w\" ] && " + x +
                              "windowfocus --sync \"$w\" >/dev/null 2>&1 && [ \"$(" + x +
                              "getwindowfocus 2>/dev/null)\" = \"$w\" ] && " + x + "key " + key + " >/dev/null 2>&1";
    bool appeared = false;
    for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline;) {
      const bool shown = run(search + " >/dev/null 2>&1") == 0;
      if (!shown && appeared) return;
      if (shown) {
        appeared = true;
        run(press);
      }
      std::this_thread::sleep_for(300ms);
    }
    ADD_FAILURE() << title << (appeared ? " did not close" : " did not appear");
  };
  answer("Abrir proyecto", "Return");
  answer("Guardar proyecto", "Escape");
  answer("Pregunta", "Return");
  answer("Otra", "Escape");
  auto result = probe.line_starting("RESULT ", 30s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  EXPECT_EQ(normal_json(*result), normal_json(R"({"opened":{"ok":true,"value":)" + quoted(chosen) +
                                             R"(},"cancelled":{"ok":true,"value":null},)"
                                             R"("yes":{"ok":true,"value":true},"no":{"ok":true,"value":false}})"));
  EXPECT_EQ(probe.wait_exit(30s), 0);
}

// A name typed without ".vestrano" in the save dialog is stored with it, so
// that "Abrir…", which shows only project files, lists it; a file of the
// completed name is replaced only when the user says so in our own question.
TEST_F(WindowTest, TheSaveDialogAddsTheExtensionAndAsksBeforeReplacingThatFile) {
  const std::filesystem::path work = dir_ / "work";
  std::ofstream(work / "prueba2.vestrano") << "viejo";
  std::ofstream(work / "notas.txt") << "no es un proyecto";
  Child probe;
  start_probe(probe, R"(
    const filters = [{name: "Vestrano", extensions: ["vestrano"]}];
    const folder = )" + quoted(work.string()) + R"(;
    const first = await call("save", {title: "Nuevo proyecto", filters, defaultPath: folder}, "dialog");
    const created = first.ok && first.value ? await call("create_project", {path: first.value}) : null;
    const opened = await call("open", {title: "Abrir proyecto", filters, defaultPath: folder}, "dialog");
    const second = await call("save", {title: "Guardar como", filters, defaultPath: folder}, "dialog");
    return {first, created, opened, second};)",
              false);
  ASSERT_TRUE(probe.line_starting("READY xid=", 60s).has_value()) << probe.stderr_text();

  ASSERT_TRUE(send_to("Nuevo proyecto", "type --delay 20 prueba1"));
  picture("save-dialog-typed");
  ASSERT_TRUE(press_until("Nuevo proyecto", "Return", [&] { return !shown("Nuevo proyecto"); }));

  // The open dialog shows the folder's project files only: the first row is
  // the new project, ahead of the one that was there.
  ASSERT_TRUE(appears("Abrir proyecto"));
  ASSERT_TRUE(send_to("Abrir proyecto", "key Home"));
  picture("open-dialog-lists-project");
  ASSERT_TRUE(press_until("Abrir proyecto", "Return", [&] { return !shown("Abrir proyecto"); }));

  // "prueba2" completes to a file that exists: declining keeps the chooser
  // open on the completed name; asked again, the user replaces it.
  ASSERT_TRUE(send_to("Guardar como", "type --delay 20 prueba2"));
  const auto asked = [&] { return shown("Reemplazar archivo"); };
  ASSERT_TRUE(press_until("Guardar como", "Return", asked));
  picture("save-dialog-replace-question");
  ASSERT_TRUE(send_to("Reemplazar archivo", "key Escape"));
  ASSERT_TRUE(gone("Reemplazar archivo"));
  EXPECT_TRUE(shown("Guardar como"));
  ASSERT_TRUE(press_until("Guardar como", "Return", asked));
  ASSERT_TRUE(send_to("Reemplazar archivo", "key Return"));
  ASSERT_TRUE(gone("Guardar como"));

  auto result = probe.line_starting("RESULT ", 30s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  const std::string first = (work / "prueba1.vestrano").string();
  EXPECT_EQ(normal_json(*result),
            normal_json(R"({"first":{"ok":true,"value":)" + quoted(first) + R"(},)"
                        R"("created":{"ok":true,"value":null},)"
                        R"("opened":{"ok":true,"value":)" + quoted(first) + R"(},)"
                        R"("second":{"ok":true,"value":)" + quoted((work / "prueba2.vestrano").string()) + "}}"));
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(work / "prueba1"));
  EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
}

// The page's script helpers for driving its own file actions: click a
// welcome card or a menu entry, and wait until the back end's open project
// is the one expected.
constexpr const char* kPageActions = R"(
    const until = async (check) => {
      for (let i = 0; i < 1800; i++) {
        const v = await check();
        if (v) return v;
        await sleep(50);
      }
      return null;
    };
    const openPath = async () => (await call("project_path")).value;
    const opened = (want) => until(async () => (await openPath()) === want);
    const card = (title) => [...document.querySelectorAll(".welcome-card")].find((b) => b.textContent.includes(title));
    const menuEntry = async (menu, label) => {
      [...document.querySelectorAll(".menu-trigger")].find((b) => b.textContent === menu).click();
      const item = await until(() => [...document.querySelectorAll(".menu-item")].find((i) => i.textContent === label));
      item.click();
    };
    await until(() => card("Nuevo proyecto"));
)";

// "Nuevo…" never offers to replace: a name that is taken, as a file or as a
// folder, is refused in the chooser, which stays open; nothing is written over.
// With no project open and no folder used yet, it starts in the documents folder.
TEST_F(WindowTest, NewProjectRefusesATakenNameAndAFolderAndStaysOpen) {
  const std::filesystem::path work = dir_ / "work";
  std::ofstream(work / "instituto.vestrano") << "viejo";
  std::filesystem::create_directory(work / "carpeta.vestrano");
  std::ofstream(dir_ / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << work.string() << "\"\n";
  Child probe;
  start_probe(probe, std::string(kPageActions) + R"(
    card("Nuevo proyecto").click();
    const made = await until(openPath);
    return {made};)",
              false);
  ASSERT_TRUE(probe.line_starting("READY xid=", 60s).has_value()) << probe.stderr_text();

  const auto refused = [&] { return shown("Nombre no disponible"); };
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 instituto"));
  ASSERT_TRUE(press_until("Guardar", "Return", refused));
  picture("new-project-name-taken");
  EXPECT_FALSE(shown("Reemplazar archivo"));
  ASSERT_TRUE(send_to("Nombre no disponible", "key Return"));
  ASSERT_TRUE(gone("Nombre no disponible"));
  EXPECT_TRUE(shown("Guardar"));

  ASSERT_TRUE(send_to("Guardar", "key ctrl+a"));
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 carpeta"));
  ASSERT_TRUE(press_until("Guardar", "Return", refused));
  picture("new-project-name-is-a-folder");
  EXPECT_FALSE(shown("Reemplazar archivo"));
  ASSERT_TRUE(send_to("Nombre no disponible", "key Escape"));
  ASSERT_TRUE(gone("Nombre no disponible"));
  EXPECT_TRUE(shown("Guardar"));

  ASSERT_TRUE(send_to("Guardar", "key ctrl+a"));
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 nuevo"));
  ASSERT_TRUE(press_until("Guardar", "Return", [&] { return !shown("Guardar"); }));

  auto result = probe.line_starting("RESULT ", 60s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  EXPECT_EQ(normal_json(*result), normal_json(R"({"made":)" + quoted((work / "nuevo.vestrano").string()) + "}"));
  std::ifstream old(work / "instituto.vestrano");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "viejo");
  EXPECT_TRUE(std::filesystem::is_directory(work / "carpeta.vestrano"));
  EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
}

// A name typed with its folder belongs to that folder: after "Nuevo…" refuses
// it, or after the user declines to replace it in "Guardar como…", the chooser
// shows that folder with the name, so the next name typed is saved there, not
// in the folder the chooser started in.
TEST_F(WindowTest, ARefusedOrDeclinedNameKeepsTheFolderItWasTypedIn) {
  const std::filesystem::path work = dir_ / "work";
  const std::filesystem::path dir_a = work / "dirA", dir_b = work / "dirB";
  std::filesystem::create_directories(dir_a);
  std::filesystem::create_directories(dir_b);
  std::ofstream(dir_a / "existente.vestrano") << "viejo";
  std::ofstream(dir_b / "otro.vestrano") << "viejo";
  std::ofstream(dir_ / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << work.string() << "\"\n";
  Child probe;
  start_probe(probe, std::string(kPageActions) + R"(
    await menuEntry("Archivo", "Nuevo…");
    const made = await until(openPath);
    await menuEntry("Archivo", "Guardar como…");
    const saved = await until(async () => { const p = await openPath(); return p !== made && p; });
    return {made, saved};)",
              false);
  ASSERT_TRUE(probe.line_starting("READY xid=", 60s).has_value()) << probe.stderr_text();

  // "Nuevo…" starts in the documents folder; the whole path of a file that
  // exists in dirA is typed and refused.
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 " + (dir_a / "existente.vestrano").string()));
  ASSERT_TRUE(press_until("Guardar", "Return", [&] { return shown("Nombre no disponible"); }));
  ASSERT_TRUE(send_to("Nombre no disponible", "key Return"));
  ASSERT_TRUE(gone("Nombre no disponible"));
  picture("new-project-refused-shows-its-folder");
  ASSERT_TRUE(send_to("Guardar", "key ctrl+a"));
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 nuevo1.vestrano"));
  ASSERT_TRUE(press_until("Guardar", "Return", [&] { return !shown("Guardar"); }));

  // "Guardar como…" starts in dirA, the project's folder; a file of dirB is
  // typed with its path, and replacing it is declined.
  ASSERT_TRUE(appears("Guardar"));
  ASSERT_TRUE(send_to("Guardar", "key ctrl+a"));
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 " + (dir_b / "otro.vestrano").string()));
  ASSERT_TRUE(press_until("Guardar", "Return", [&] { return shown("Reemplazar archivo"); }));
  ASSERT_TRUE(send_to("Reemplazar archivo", "key Escape"));
  ASSERT_TRUE(gone("Reemplazar archivo"));
  picture("save-as-declined-shows-its-folder");
  ASSERT_TRUE(send_to("Guardar", "key ctrl+a"));
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 copia.vestrano"));
  ASSERT_TRUE(press_until("Guardar", "Return", [&] { return !shown("Guardar"); }));

  auto result = probe.line_starting("RESULT ", 60s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  EXPECT_EQ(normal_json(*result), normal_json(R"({"made":)" + quoted((dir_a / "nuevo1.vestrano").string()) +
                                             R"(,"saved":)" + quoted((dir_b / "copia.vestrano").string()) + "}"));
  for (const auto& old : {dir_a / "existente.vestrano", dir_b / "otro.vestrano"}) {
    std::ifstream in(old);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "viejo") << old;
  }
  EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
}

// With a project open, "Guardar como…" starts in its folder offering its name,
// "Abrir…" and "Nuevo…" start in its folder (not in the last folder used); a
// folder is never offered for replacing in "Guardar como…" either.
TEST_F(WindowTest, TheChoosersStartWhereTheOpenProjectLies) {
  const std::filesystem::path work = dir_ / "work";
  const std::filesystem::path school = work / "centro";
  const std::filesystem::path elsewhere = work / "otra";
  std::filesystem::create_directories(school / "carpeta.vestrano");
  std::filesystem::create_directories(elsewhere);
  std::ofstream(dir_ / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << work.string() << "\"\n";
  const std::string first = (school / "escuela.vestrano").string();
  const std::string copy = (school / "copia.vestrano").string();
  const std::string other = (school / "otro.vestrano").string();
  ASSERT_TRUE(db::create_project_file(first).has_value());
  Child probe;
  // Before each step a chooser answers in another folder, so that the last
  // folder used is never the project's.
  start_probe(probe, std::string(kPageActions) + R"(
    const shows = (want) => until(() => document.querySelector(".topbar .path")?.textContent === want);
    const elsewhere = () => call("save", {title: "Otra carpeta", defaultPath: )" + quoted(elsewhere.string()) + R"(}, "dialog");
    card("Abrir archivo").click();
    const steps = [await opened()" + quoted(first) + R"() && await shows()" + quoted(first) + R"()];
    await elsewhere();
    await menuEntry("Archivo", "Guardar como…");
    steps.push(await opened()" + quoted(copy) + R"() && await shows()" + quoted(copy) + R"());
    await elsewhere();
    await menuEntry("Archivo", "Abrir…");
    steps.push(await opened()" + quoted(first) + R"() && await shows()" + quoted(first) + R"());
    await elsewhere();
    await menuEntry("Archivo", "Nuevo…");
    steps.push(await opened()" + quoted(other) + R"());
    return {steps};)",
              false);
  ASSERT_TRUE(probe.line_starting("READY xid=", 60s).has_value()) << probe.stderr_text();
  const auto answer_elsewhere = [&] {
    ASSERT_TRUE(send_to("Otra carpeta", "type --delay 20 nada"));
    ASSERT_TRUE(press_until("Otra carpeta", "Return", [&] { return !shown("Otra carpeta"); }));
  };
  // No project open yet: "Abrir" starts in the documents folder. Ctrl+L: a
  // name typed into the chooser's location line is taken relative to the
  // folder it shows (plain typing would search instead).
  ASSERT_TRUE(send_to("Abrir", "key ctrl+l"));
  ASSERT_TRUE(send_to("Abrir", "type --delay 20 centro/escuela.vestrano"));
  picture("open-starts-in-documents");
  ASSERT_TRUE(press_until("Abrir", "Return", [&] { return !shown("Abrir"); }));

  // "Guardar como…": the project's own name is offered in its folder, so
  // Return alone asks about replacing that file.
  answer_elsewhere();
  ASSERT_TRUE(appears("Guardar"));
  const bool asked = press_until("Guardar", "Return", [&] { return shown("Reemplazar archivo"); });
  picture("save-as-offers-the-project-name");
  ASSERT_TRUE(asked);
  ASSERT_TRUE(send_to("Reemplazar archivo", "key Escape"));
  ASSERT_TRUE(gone("Reemplazar archivo"));
  ASSERT_TRUE(send_to("Guardar", "key ctrl+a"));
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 carpeta"));
  ASSERT_TRUE(press_until("Guardar", "Return", [&] { return shown("Nombre no disponible"); }));
  picture("save-as-onto-a-folder");
  EXPECT_FALSE(shown("Reemplazar archivo"));
  ASSERT_TRUE(send_to("Nombre no disponible", "key Return"));
  ASSERT_TRUE(gone("Nombre no disponible"));
  ASSERT_TRUE(send_to("Guardar", "key ctrl+a"));
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 copia"));
  ASSERT_TRUE(press_until("Guardar", "Return", [&] { return !shown("Guardar"); }));

  // "Abrir…" in the open project's folder: the bare name is found there.
  answer_elsewhere();
  ASSERT_TRUE(appears("Abrir"));
  picture("open-starts-in-the-project-folder");
  ASSERT_TRUE(send_to("Abrir", "key ctrl+l"));
  ASSERT_TRUE(send_to("Abrir", "type --delay 20 escuela.vestrano"));
  ASSERT_TRUE(press_until("Abrir", "Return", [&] { return !shown("Abrir"); }));

  answer_elsewhere();
  ASSERT_TRUE(appears("Guardar"));
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 otro"));
  ASSERT_TRUE(press_until("Guardar", "Return", [&] { return !shown("Guardar"); }));

  auto result = probe.line_starting("RESULT ", 60s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  EXPECT_EQ(normal_json(*result), normal_json(R"({"steps":[true,true,true,true]})"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "nada.vestrano"));
  EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
}

// Without a place of its own and without a documents folder, a chooser starts
// in the home folder; after one has answered, the next starts in that folder.
TEST_F(WindowTest, AChooserWithoutAPlaceStartsAtHomeThenInTheLastFolderUsed) {
  const std::filesystem::path elsewhere = dir_ / "work" / "otra";
  std::filesystem::create_directories(elsewhere);
  Child probe;
  start_probe(probe, R"(
    const filters = [{name: "Vestrano", extensions: ["vestrano"]}];
    const home = await call("save", {title: "Uno", filters}, "dialog");
    const there = await call("save", {title: "Dos", filters, defaultPath: )" + quoted(elsewhere.string()) + R"(}, "dialog");
    const last = await call("save", {title: "Tres", filters}, "dialog");
    return {home: home.value, there: there.value, last: last.value};)",
              false);
  ASSERT_TRUE(probe.line_starting("READY xid=", 60s).has_value()) << probe.stderr_text();
  for (const auto& [title, name] : {std::pair{"Uno", "a"}, std::pair{"Dos", "b"}, std::pair{"Tres", "c"}}) {
    ASSERT_TRUE(send_to(title, std::string("type --delay 20 ") + name));
    ASSERT_TRUE(press_until(title, "Return", [&] { return !shown(title); }));
  }
  auto result = probe.line_starting("RESULT ", 30s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  EXPECT_EQ(normal_json(*result), normal_json(R"({"home":)" + quoted((dir_ / "home" / "a.vestrano").string()) +
                                             R"(,"there":)" + quoted((elsewhere / "b.vestrano").string()) +
                                             R"(,"last":)" + quoted((elsewhere / "c.vestrano").string()) + "}"));
  EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
}

// A right-click offers no browser navigation (Back, Forward, Stop, Reload):
// nothing over the page itself, the editing menu over a text field.
TEST_F(WindowTest, RightClickShowsNoNavigationMenu) {
  Child probe;
  start_probe(probe, R"(
    const put = (tag, css) => {
      const e = document.createElement(tag);
      e.style.cssText = "position:fixed;z-index:2147483647;left:200px;width:300px;height:60px;" + css;
      document.body.appendChild(e);
      return e;
    };
    put("div", "top:200px;background:#fde68a").textContent = "zona sin campo";
    put("input", "top:400px;font-size:18px").value = "texto";
    const seen = [];
    await new Promise((done) => {
      addEventListener("contextmenu", (e) => { seen.push(e.target.tagName); if (seen.length === 2) done(); });
      setTimeout(done, 60000);
    });
    return seen;)",
              true);
  auto ready = probe.line_starting("READY xid=", 60s);
  ASSERT_TRUE(ready.has_value()) << probe.stderr_text();
  const std::string xid = std::to_string(std::stoul(*ready));
  const std::string x = "DISPLAY=" + xvfb_.display() + " xdotool ";
  const int before = viewable_popups(xvfb_.display());
  ASSERT_GE(before, 0);
  // Waits up to `wait` for the number of pop-ups to differ from `from`.
  auto popups_after = [&](int from, std::chrono::milliseconds wait) {
    int now = viewable_popups(xvfb_.display());
    for (const auto deadline = Clock::now() + wait; now == from && Clock::now() < deadline;) {
      std::this_thread::sleep_for(50ms);
      now = viewable_popups(xvfb_.display());
    }
    return now;
  };

  // Over the page: the click reaches it (the script sees it), and no menu opens.
  ASSERT_EQ(run(x + "mousemove --window " + xid + " 350 230 click 3"), 0);
  EXPECT_EQ(popups_after(before, 2s), before) << "a menu opened over the page";
  picture("right-click-page");

  // Over a text field: its editing menu.
  ASSERT_EQ(run(x + "mousemove --window " + xid + " 350 430 click 3"), 0);
  EXPECT_GT(popups_after(before, 10s), before) << "no menu over a text field";
  picture("right-click-field");
  run(x + "key Escape");

  auto result = probe.line_starting("RESULT ", 30s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  EXPECT_EQ(normal_json(*result), normal_json(R"(["DIV","INPUT"])"));
  ASSERT_TRUE(close_as_user(xvfb_.display(), std::stoul(*ready)));
  EXPECT_EQ(probe.wait_exit(20s), 0) << probe.stderr_text();
}

// Closing the window while an update check waits, on the update server or on
// the user's answer to its question, ends the program at once: nothing waits
// for the check (it writes nothing to the project) and the open question
// does not hold the window. The start-up check and one the page asked for.
TEST_F(WindowTest, ClosingDuringAnUpdateCheckEndsTheProgramAtOnce) {
  testing::TempFolder keys("vestrano-window-update-");
  const testing::TestPki pki = testing::TestPki::create(keys.path());
  const testing::SigningKey key(keys.path() / "release");
  testing::Served stalled;
  stalled.stall = true;
  const testing::Served none{204, ""};
  const testing::Served newer{200, R"({"version":"0.2.6","notes":"","pub_date":"","platforms":{"linux-x86_64":)"
                                   R"({"url":"https://127.0.0.1/p.tar.gz","signature":"x"}}})"};
  struct Case {
    const char* name;
    std::vector<testing::Served> answers;
    bool page_asks;  // otherwise the start-up check is the one waiting
    bool question;   // waiting on the question, otherwise on the server
  };
  const Case cases[] = {
      {"the start-up check waits on the server", {stalled}, false, false},
      {"the start-up check's question is open", {newer}, false, true},
      {"the page's check waits on the server", {none, stalled}, true, false},
      {"the page's check's question is open", {none, newer}, true, true},
  };
  // The page asks until its own check is the one that waits: a check that
  // answers at once was busy (the start-up check ran) or found nothing.
  const std::string page_asks = R"(
    for (;;) {
      const r = await Promise.race([call("check_for_updates"), sleep(3000).then(() => "waiting")]);
      if (r === "waiting") return {waiting: true};
      await sleep(50);
    })";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestHttpsServer server(pki);
    server.serve_in_turn("/latest/latest.json", c.answers);
    Child probe;
    const std::string file = (dir_ / "script.js").string();
    std::ofstream(file) << (c.page_asks ? page_asks : "return {};");
    ASSERT_TRUE(probe.start({VESTRANO_PROBE_EXE, "--script", file, "--keep-open", "--update-endpoint",
                             server.url("/latest/latest.json"), "--update-pubkey", key.public_key(), "--update-ca",
                             pki.ca_file.string()},
                            env()));
    auto ready = probe.line_starting("READY xid=", 60s);
    ASSERT_TRUE(ready.has_value()) << probe.stderr_text();
    auto result = probe.line_starting("RESULT ", 60s);
    ASSERT_TRUE(result.has_value()) << probe.stderr_text();
    if (c.page_asks) {
      EXPECT_EQ(normal_json(*result), normal_json(R"({"waiting":true})"));
    }

    if (c.question) {
      const std::string search = "DISPLAY=" + xvfb_.display() +
                                 " xdotool search --onlyvisible --name '^Actualización disponible$' >/dev/null 2>&1";
      bool shown = false;
      for (const auto deadline = Clock::now() + 30s; !shown && Clock::now() < deadline;) {
        shown = run(search) == 0;
        if (!shown) std::this_thread::sleep_for(100ms);
      }
      ASSERT_TRUE(shown) << "the question did not appear\n" << probe.stderr_text();
      const std::filesystem::path shots = std::filesystem::path(VESTRANO_BUILD_DIR) / "window-screenshots";
      std::filesystem::create_directories(shots);
      run("import -display " + xvfb_.display() + " -window root '" + (shots / "update-question.png").string() + "'");
    } else {
      const size_t asked = c.answers.size();
      for (const auto deadline = Clock::now() + 30s;
           server.requests().size() < asked && Clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
      }
      ASSERT_EQ(server.requests().size(), asked) << probe.stderr_text();
    }

    const auto start = Clock::now();
    ASSERT_TRUE(close_as_user(xvfb_.display(), std::stoul(*ready)));
    EXPECT_EQ(probe.wait_exit(20s), 0) << probe.stderr_text();
    // Waiting for the check would take its 60 s server timeout, or for ever on
    // an open question; a loaded machine can take a few seconds to close a
    // window, so the bound tells the two apart without timing the program.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LT(took, 10s) << took.count() << " ms\n" << probe.stderr_text();
    EXPECT_TRUE(no_solver_left(30s)) << children_left();
    probe.kill_now();
  }
}

// A person may leave a chooser or its question open for a long time.
// Meanwhile WebKit lets go of the JavaScript context the pending call came in
// (after some seconds without messages) and makes a new one for the next
// message. An answer given after that must not be the one that tears the old
// context's engine down inside the dialog's handler. Each dialog here is
// answered only once WebKit has let go: a project opened, saved over another
// file through "Reemplazar", then a damaged file opened, which the page
// reports.
TEST_F(WindowTest, AnswersGivenAfterWebKitLetsGoOfTheCallsContextLeaveTheWindowWhole) {
  const std::filesystem::path work = dir_ / "work";
  const std::string school = (work / "escuela.vestrano").string();
  const std::string taken = (work / "existente.vestrano").string();
  ASSERT_TRUE(db::create_project_file(school).has_value());
  ASSERT_TRUE(db::create_project_file(taken).has_value());
  std::ofstream(work / "danado.vestrano") << std::string(4096, 'x');
  std::ofstream(dir_ / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << work.string() << "\"\n";
  Child probe;
  // While a dialog is open the script waits on what the page shows, never on
  // the bridge: a message would keep WebKit's context in use.
  start_probe(probe, std::string(kPageActions) + R"(
    const shows = (want) => until(() => document.querySelector(".topbar .path")?.textContent === want);
    const says = (text) => until(() => document.body.innerText.includes(text));
    card("Abrir archivo").click();
    const first = await shows()" + quoted(school) + R"();
    await menuEntry("Archivo", "Guardar como…");
    const saved = await shows()" + quoted(taken) + R"();
    await menuEntry("Archivo", "Abrir…");
    const refused = await says("«danado.vestrano» no es un proyecto de Vestrano o está dañado.");
    return {opened: !!first, saved: !!saved, refused: !!refused,
            path: (await call("project_path")).value};)",
              false);
  ASSERT_TRUE(probe.line_starting("READY xid=", 60s).has_value()) << probe.stderr_text();
  // Once `title` is shown (its call is the page's latest message), waits
  // until WebKit has let go of that call's context.
  const auto shown_and_let_go = [&](const std::string& title) {
    if (!appears(title)) return false;
    probe.skip_written_lines();
    const bool let_go = probe.line_starting("JS CONTEXT RETIRED", 60s).has_value();
    EXPECT_TRUE(let_go) << "WebKit kept its context\n" << probe.stderr_text();
    return let_go && shown(title);
  };

  ASSERT_TRUE(shown_and_let_go("Abrir")) << probe.stderr_text();
  ASSERT_TRUE(send_to("Abrir", "key ctrl+l"));
  ASSERT_TRUE(send_to("Abrir", "type --delay 20 escuela.vestrano"));
  ASSERT_TRUE(press_until("Abrir", "Return", [&] { return !shown("Abrir"); }));

  ASSERT_TRUE(shown_and_let_go("Guardar")) << probe.stderr_text();
  ASSERT_TRUE(send_to("Guardar", "key ctrl+a"));
  ASSERT_TRUE(send_to("Guardar", "type --delay 20 existente"));
  ASSERT_TRUE(press_until("Guardar", "Return", [&] { return shown("Reemplazar archivo"); }));
  ASSERT_TRUE(send_to("Reemplazar archivo", "key Return"));
  ASSERT_TRUE(gone("Guardar"));

  ASSERT_TRUE(shown_and_let_go("Abrir")) << probe.stderr_text();
  ASSERT_TRUE(send_to("Abrir", "key ctrl+l"));
  ASSERT_TRUE(send_to("Abrir", "type --delay 20 danado.vestrano"));
  ASSERT_TRUE(press_until("Abrir", "Return", [&] { return !shown("Abrir"); }));

  auto result = probe.line_starting("RESULT ", 120s);
  ASSERT_TRUE(result.has_value()) << probe.stderr_text();
  EXPECT_EQ(normal_json(*result),
            normal_json(R"({"opened":true,"saved":true,"refused":true,"path":)" + quoted(taken) + "}"));
  EXPECT_EQ(probe.wait_exit(30s), 0) << probe.stderr_text();
}

// The program as shipped: started with nothing but a display, shown, pictured,
// closed as a user closes it.
TEST_F(WindowTest, TheProgramRunsShowsItsPageAndEndsWhenClosed) {
  Child program;
  ASSERT_TRUE(program.start({VESTRANO_PROGRAM_EXE}, env()));
  // A search walks the window tree while the program is still making and
  // dropping its start-up windows; xdotool ends with an X error when one
  // goes away under it, so the search is made again until the window shows.
  const std::string find = "DISPLAY=" + xvfb_.display() + " timeout 10 xdotool search --onlyvisible --name '^Vestrano' 2>/dev/null";
  char line[64] = {0};
  bool got = false;
  for (const auto shown_by = Clock::now() + 30s; !got && Clock::now() < shown_by;) {
    FILE* found = popen(find.c_str(), "r");
    ASSERT_NE(found, nullptr);
    got = fgets(line, sizeof line, found) != nullptr;
    pclose(found);
    if (!got) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(got) << program.stderr_text();
  const unsigned long xid = std::stoul(line);
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline && program.stderr_text().find("[warmup_engine] motor listo") == std::string::npos) {
    std::this_thread::sleep_for(50ms);
  }
  // The picture is taken once the page has painted: more than a handful of
  // colours on the screen (text), not just the window's background.
  const std::filesystem::path shots = std::filesystem::path(VESTRANO_BUILD_DIR) / "window-screenshots";
  std::filesystem::create_directories(shots);
  const std::string shot = (shots / "vestrano.png").string();
  const std::string take = "import -display " + xvfb_.display() + " -window root '" + shot + "'";
  int colours = 0;
  for (const auto paint_deadline = Clock::now() + 30s; Clock::now() < paint_deadline && colours <= 16;) {
    std::this_thread::sleep_for(250ms);
    ASSERT_EQ(run(take), 0);
    FILE* count = popen(("identify -format %k '" + shot + "'").c_str(), "r");
    char digits[32] = {0};
    if (count && fgets(digits, sizeof digits, count)) colours = std::atoi(digits);
    if (count) pclose(count);
  }
  EXPECT_GT(colours, 16) << "the page did not paint";
  ASSERT_TRUE(close_as_user(xvfb_.display(), xid));
  EXPECT_EQ(program.wait_exit(20s), 0) << program.stderr_text();
  EXPECT_TRUE(no_solver_left(30s)) << children_left();
  // WebKit's helper processes end when they see the program gone, which can
  // take a while on a loaded machine; none may stay.
  EXPECT_TRUE(no_children_left(30s)) << children_left();
}

}  // namespace
}  // namespace vestrano::window_test
