// The access table as data (a golden list of the granted operations) and the
// check of calls: who may call what, and the refusal texts.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "shell/access_table.h"

namespace vestrano::shell {
namespace {

// Every granted operation, one per line, in byte order.
constexpr const char* kGolden = R"(app.bundle_type
app.identifier
app.name
app.register_listener
app.remove_listener
app.shell_version
app.supports_multiple_windows
app.version
dialog.message
dialog.open
dialog.save
event.emit
event.emit_to
event.listen
event.unlisten
image.from_bytes
image.from_path
image.new
image.rgba
image.size
menu.append
menu.create_default
menu.get
menu.insert
menu.is_checked
menu.is_enabled
menu.items
menu.new
menu.popup
menu.prepend
menu.remove
menu.remove_at
menu.set_accelerator
menu.set_as_app_menu
menu.set_as_help_menu_for_nsapp
menu.set_as_window_menu
menu.set_as_windows_menu_for_nsapp
menu.set_checked
menu.set_enabled
menu.set_icon
menu.set_text
menu.text
path.basename
path.dirname
path.extname
path.is_absolute
path.join
path.normalize
path.resolve
path.resolve_directory
resources.close
tray.get_by_id
tray.new
tray.remove_by_id
tray.set_icon
tray.set_icon_as_template
tray.set_icon_with_as_template
tray.set_menu
tray.set_show_menu_on_left_click
tray.set_temp_dir_path
tray.set_title
tray.set_tooltip
tray.set_visible
webview.get_all_webviews
webview.internal_toggle_devtools
webview.set_webview_zoom
webview.webview_position
webview.webview_size
window.activity_name
window.available_monitors
window.current_monitor
window.cursor_position
window.get_all_windows
window.inner_position
window.inner_size
window.internal_toggle_maximize
window.is_always_on_top
window.is_closable
window.is_decorated
window.is_enabled
window.is_focused
window.is_fullscreen
window.is_maximizable
window.is_maximized
window.is_minimizable
window.is_minimized
window.is_resizable
window.is_visible
window.monitor_from_point
window.outer_position
window.outer_size
window.primary_monitor
window.scale_factor
window.scene_identifier
window.theme
window.title
)";

// The caller the granted window pattern matches: window and webview both labelled "main", on a
// local page.
const Caller kMain{"main", "main", GrantOrigin::Local};

// Joins the table's names in their own order and compares the text with kGolden, so a missing,
// extra or moved operation fails. Granting or withdrawing one means changing the table, the golden
// list, the group count and the total together.
TEST(AccessTable, GrantsExactlyTheGoldenOperationsToMainOnly) {
  const AccessTable& table = access_table();
  std::string listed;
  std::map<std::string, int> per_group;
  for (size_t i = 0; i < table.allowed.size(); ++i) {
    const AccessEntry& e = table.allowed[i];
    // Each name ends with a newline, as each line of kGolden does, the last included.
    listed += std::string(e.name) + "\n";
    // Strictly less, so a name listed twice fails as well as one out of order. The operator
    // compares bytes, which puts "window.current_monitor" before "window.cursor_position".
    if (i > 0) {
      EXPECT_LT(table.allowed[i - 1].name, e.name) << "not sorted at " << e.name;
    }
    // The group is the part before the first dot: "app.bundle_type" counts for "app".
    per_group[std::string(e.name.substr(0, e.name.find('.')))]++;
    // window.current_monitor is the one operation carrying two grants; both must pass the checks
    // below.
    ASSERT_EQ(e.grants.size(), e.name == "window.current_monitor" ? 2u : 1u) << e.name;
    for (const Grant& g : e.grants) {
      EXPECT_EQ(g.origin, GrantOrigin::Local) << e.name;
      // Fatal, unlike its neighbours, because the next line reads the first pattern and needs it
      // to exist.
      ASSERT_EQ(g.window_patterns.size(), 1u) << e.name;
      EXPECT_EQ(g.window_patterns[0], "main") << e.name;
      // With no webview patterns the window label alone decides, so any webview inside the main
      // window is served; the next test checks this with a webview labelled "other".
      EXPECT_TRUE(g.webview_patterns.empty()) << e.name;
    }
  }
  EXPECT_EQ(listed, kGolden);
  // The total equals the sum of the group counts below: 8 + 3 + 4 + 5 + 22 + 8 + 1 + 12 + 5 + 28 =
  // 96.
  EXPECT_EQ(table.allowed.size(), 96u);
  // The real table denies nothing explicitly: an operation is refused because it is not listed.
  // The denied list is therefore exercised with hand-made tables further down.
  EXPECT_TRUE(table.denied.empty());
  // While this is false, program commands are not looked up in the table, which is why any name
  // from a local page reaches the dispatcher in the next test.
  EXPECT_FALSE(table.own_commands_listed);
  const std::map<std::string, int> expected_groups = {{"app", 8},   {"dialog", 3},    {"event", 4},  {"image", 5},
                                                      {"menu", 22}, {"path", 8},      {"resources", 1},
                                                      {"tray", 12}, {"webview", 5},   {"window", 28}};
  EXPECT_EQ(per_group, expected_groups);
}

// Runs calls against the real table and expects one of three outcomes: passed to the shell, passed
// to the dispatcher, or refused. Calls with a group need a matching grant; those without one
// depend only on the caller's origin here.
TEST(AccessTable, ChecksCallsByNameWindowAndOrigin) {
  struct Case {
    const char* group;  // nullptr: a program command
    const char* name;
    Caller caller;
    Verdict verdict;
  };
  // Same window as kMain but a different webview label, which must make no difference.
  const Caller main_other_webview{"main", "other", GrantOrigin::Local};
  // An empty group is not the same as no group: "" with "event.listen" is refused although the
  // name spells a granted operation. Likewise "window.set_title" goes to the dispatcher when it
  // comes without a group, but is refused as "set_title" in the group "window".
  const Case cases[] = {
      // What the page uses.
      {"event", "listen", kMain, Verdict::ToShell},
      {"event", "unlisten", kMain, Verdict::ToShell},
      {"dialog", "open", kMain, Verdict::ToShell},
      {"dialog", "save", kMain, Verdict::ToShell},
      {"dialog", "message", kMain, Verdict::ToShell},
      {"webview", "set_webview_zoom", kMain, Verdict::ToShell},
      {"window", "current_monitor", kMain, Verdict::ToShell},
      {"app", "version", kMain, Verdict::ToShell},
      {"window", "current_monitor", main_other_webview, Verdict::ToShell},
      // Changes to the window, the child-process service and the updater.
      {"window", "set_title", kMain, Verdict::Refused},
      {"window", "close", kMain, Verdict::Refused},
      {"webview", "print", kMain, Verdict::Refused},
      {"app", "default_window_icon", kMain, Verdict::Refused},
      {"shell", "execute", kMain, Verdict::Refused},
      {"shell", "open", kMain, Verdict::Refused},
      {"updater", "check", kMain, Verdict::Refused},
      {"updater", "download_and_install", kMain, Verdict::Refused},
      {"nothing", "listen", kMain, Verdict::Refused},
      {"", "event.listen", kMain, Verdict::Refused},
      {"event", "", kMain, Verdict::Refused},
      // The label must be "main", exactly.
      {"event", "listen", {"Main", "Main", GrantOrigin::Local}, Verdict::Refused},
      {"event", "listen", {"main2", "main2", GrantOrigin::Local}, Verdict::Refused},
      {"event", "listen", {"mai", "mai", GrantOrigin::Local}, Verdict::Refused},
      {"event", "listen", {"", "", GrantOrigin::Local}, Verdict::Refused},
      // A page from elsewhere: nothing, not even program commands.
      {"event", "listen", {"main", "main", GrantOrigin::Remote}, Verdict::Refused},
      {nullptr, "get_state", {"main", "main", GrantOrigin::Remote}, Verdict::Refused},
      // Program commands from the own pages go to the dispatcher unlooked-up,
      // whatever the name (the dispatcher answers "not found").
      {nullptr, "get_state", kMain, Verdict::ToDispatcher},
      {nullptr, "no_such_command", kMain, Verdict::ToDispatcher},
      {nullptr, "window.set_title", kMain, Verdict::ToDispatcher},
      {nullptr, "get_state", {"other", "other", GrantOrigin::Local}, Verdict::ToDispatcher},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> group;
    // A null pointer must stay an empty optional; building a string_view from it would be
    // undefined behaviour.
    if (c.group) group = c.group;
    // The verdicts alone would not tell which row failed, so the trace carries the call and the
    // window label.
    SCOPED_TRACE(full_name(group, c.name) + " from " + std::string(c.caller.window_label));
    EXPECT_EQ(check_call(access_table(), group, c.name, c.caller), c.verdict);
  }
}

// full_name() joins group and name with a dot and leaves a name without a group bare, so the text
// shows a program command just as it was invoked.
TEST(AccessTable, RefusalTextsNameTheCallAsCalled) {
  EXPECT_EQ(not_allowed_text(full_name("window", "set_title")), "Command window.set_title not allowed by ACL");
  EXPECT_EQ(not_allowed_text(full_name(std::nullopt, "get_state")), "Command get_state not allowed by ACL");
}

TEST(AccessTable, DeniedWinsOverAllowed) {
  // Static storage lets these arrays outlive every table built from them below.
  static constexpr std::string_view main_only[] = {"main"};
  static constexpr Grant grant[] = {{GrantOrigin::Local, main_only, {}}};
  static constexpr AccessEntry entries[] = {{"event.listen", grant}};
  // The same entry is both allowed and denied. The table after it differs only in its empty denied
  // list and lets the call through, so the refusal here can come only from the denied entry.
  const AccessTable table{entries, entries, false};
  EXPECT_EQ(check_call(table, "event", "listen", kMain), Verdict::Refused);
  const AccessTable allowed_only{entries, {}, false};
  EXPECT_EQ(check_call(allowed_only, "event", "listen", kMain), Verdict::ToShell);
  // Program commands listed in the table: looked up like the rest.
  const AccessTable listed{entries, {}, true};
  // The table grants only event.listen, so get_state is refused even for the main window. With the
  // flag false, as in the real table, the same call goes to the dispatcher.
  EXPECT_EQ(check_call(listed, std::nullopt, "get_state", kMain), Verdict::Refused);
}

// A pattern must cover the whole label and is case-sensitive. The granted patterns are all the
// plain word "main", so the wildcard rules are checked here on label_matches() directly.
TEST(AccessTable, WindowPatternsUseShellWildcards) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  // `*` also matches nothing at all but stops at a slash, which only `**` crosses. `?` needs
  // exactly one character, so "ma?n" rejects "man". Brackets take a set, a range or a negation
  // with `!`, and one that is never closed stands for itself. "win-*" still requires the dash, so
  // "win" fails.
  const Case cases[] = {
      {"main", "main", true},      {"main", "Main", false},      {"main", "main ", false},
      {"main", "mai", false},      {"main", "", false},          {"*", "anything", true},
      {"*", "", true},             {"*", "a/b", false},          {"**", "a/b", true},
      {"ma?n", "main", true},      {"ma?n", "man", false},       {"m*n", "main", true},
      {"[mn]ain", "nain", true},   {"[!m]ain", "main", false},   {"[!m]ain", "rain", true},
      {"[a-c]x", "bx", true},      {"[a-c]x", "dx", false},      {"[abc", "[abc", true},
      {"win-*", "win-1", true},    {"win-*", "win", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " ~ " << c.label;
  }
}

}  // namespace
}  // namespace vestrano::shell
