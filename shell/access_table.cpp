// The grants of the program's pages and the check of one call.
#include "shell/access_table.h"

#include <algorithm>

namespace vestrano::shell {

namespace {

// The grants below hold spans that point into this array and copy nothing, so it has to live as
// long as the table; namespace scope gives it that.
constexpr std::string_view kMainOnly[] = {"main"};
// The empty third field means no web-view pattern, so the window label alone decides the match.
constexpr Grant kLocalMain[] = {{GrantOrigin::Local, kMainOnly, {}}};
// current_monitor is granted twice (by the window group's defaults and by its
// own permission); the two grants are the same and behave as one.
constexpr Grant kLocalMainTwice[] = {{GrantOrigin::Local, kMainOnly, {}}, {GrantOrigin::Local, kMainOnly, {}}};

// Every entry built here shares the one kLocalMain array, so a change to that array changes all of
// them at once.
constexpr AccessEntry granted(std::string_view name) { return {name, kLocalMain}; }

// Sorted by name in byte order (checked by the tests).
constexpr AccessEntry kAllowed[] = {
    granted("app.bundle_type"),
    granted("app.identifier"),
    granted("app.name"),
    granted("app.register_listener"),
    granted("app.remove_listener"),
    granted("app.shell_version"),
    granted("app.supports_multiple_windows"),
    granted("app.version"),
    granted("dialog.message"),
    granted("dialog.open"),
    granted("dialog.save"),
    granted("event.emit"),
    granted("event.emit_to"),
    granted("event.listen"),
    granted("event.unlisten"),
    granted("image.from_bytes"),
    granted("image.from_path"),
    granted("image.new"),
    granted("image.rgba"),
    granted("image.size"),
    granted("menu.append"),
    granted("menu.create_default"),
    granted("menu.get"),
    granted("menu.insert"),
    granted("menu.is_checked"),
    granted("menu.is_enabled"),
    granted("menu.items"),
    granted("menu.new"),
    granted("menu.popup"),
    granted("menu.prepend"),
    granted("menu.remove"),
    granted("menu.remove_at"),
    granted("menu.set_accelerator"),
    granted("menu.set_as_app_menu"),
    granted("menu.set_as_help_menu_for_nsapp"),
    granted("menu.set_as_window_menu"),
    granted("menu.set_as_windows_menu_for_nsapp"),
    granted("menu.set_checked"),
    granted("menu.set_enabled"),
    granted("menu.set_icon"),
    granted("menu.set_text"),
    granted("menu.text"),
    granted("path.basename"),
    granted("path.dirname"),
    granted("path.extname"),
    granted("path.is_absolute"),
    granted("path.join"),
    granted("path.normalize"),
    granted("path.resolve"),
    granted("path.resolve_directory"),
    granted("resources.close"),
    granted("tray.get_by_id"),
    granted("tray.new"),
    granted("tray.remove_by_id"),
    granted("tray.set_icon"),
    granted("tray.set_icon_as_template"),
    granted("tray.set_icon_with_as_template"),
    granted("tray.set_menu"),
    granted("tray.set_show_menu_on_left_click"),
    granted("tray.set_temp_dir_path"),
    granted("tray.set_title"),
    granted("tray.set_tooltip"),
    granted("tray.set_visible"),
    granted("webview.get_all_webviews"),
    granted("webview.internal_toggle_devtools"),
    granted("webview.set_webview_zoom"),
    granted("webview.webview_position"),
    granted("webview.webview_size"),
    granted("window.activity_name"),
    granted("window.available_monitors"),
    {"window.current_monitor", kLocalMainTwice},
    granted("window.cursor_position"),
    granted("window.get_all_windows"),
    granted("window.inner_position"),
    granted("window.inner_size"),
    granted("window.internal_toggle_maximize"),
    granted("window.is_always_on_top"),
    granted("window.is_closable"),
    granted("window.is_decorated"),
    granted("window.is_enabled"),
    granted("window.is_focused"),
    granted("window.is_fullscreen"),
    granted("window.is_maximizable"),
    granted("window.is_maximized"),
    granted("window.is_minimizable"),
    granted("window.is_minimized"),
    granted("window.is_resizable"),
    granted("window.is_visible"),
    granted("window.monitor_from_point"),
    granted("window.outer_position"),
    granted("window.outer_size"),
    granted("window.primary_monitor"),
    granted("window.scale_factor"),
    granted("window.scene_identifier"),
    granted("window.theme"),
    granted("window.title"),
};

// Nothing is denied, and the false flag lets calls without a group from a Local page skip the
// lookup in check_call.
constexpr AccessTable kTable{kAllowed, {}, false};

// Binary search, so an entry out of byte order could be missed and its operation refused. The
// result points into the caller's array; null means the name isn't listed.
const AccessEntry* find_entry(std::span<const AccessEntry> entries, std::string_view name) {
  auto it = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const AccessEntry& e, std::string_view n) { return e.name < n; });
  // lower_bound gives the first entry not less than the name, which may be a different, later one,
  // so equality still has to be checked.
  if (it == entries.end() || it->name != name) return nullptr;
  return &*it;
}

// An empty pattern list matches nothing, not everything.
bool any_matches(std::span<const std::string_view> patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view p) { return label_matches(p, label); });
}

bool grant_matches(const Grant& grant, const Caller& caller) {
  // Remote grants would also need the page's address to fit their pattern;
  // this program has none, so a Remote page never matches.
  if (grant.origin != GrantOrigin::Local || caller.origin != GrantOrigin::Local) return false;
  // Either label is enough: a grant with both kinds of pattern doesn't need both to fit.
  return any_matches(grant.webview_patterns, caller.webview_label) ||
         any_matches(grant.window_patterns, caller.window_label);
}

// One bracketed class at p[0] == '['; returns the length of the class text,
// or 0 when it is not closed (then "[" is an ordinary character).
size_t class_length(std::string_view p) {
  size_t i = 1;
  // The '!' is skipped first so that a ']' right after it also counts as a member: "[!]a]" is one
  // class of length 5.
  if (i < p.size() && p[i] == '!') ++i;
  if (i < p.size() && p[i] == ']') ++i;  // a leading ']' is a member
  while (i < p.size() && p[i] != ']') ++i;
  // For "[abc]x" the scan stops at index 4 and gives 5. For "[]" the ']' is taken as a member, no
  // closing one follows, and the result is 0.
  return i < p.size() ? i + 1 : 0;
}

// Expects the whole bracketed text as measured by class_length, with both brackets, since it cuts
// one character off each end.
bool class_matches(std::string_view cls, char c) {
  std::string_view body = cls.substr(1, cls.size() - 2);
  bool negate = !body.empty() && body[0] == '!';
  if (negate) body.remove_prefix(1);
  bool hit = false;
  for (size_t i = 0; i < body.size(); ++i) {
    // A '-' makes a range only with a character on both sides; elsewhere it stands for itself.
    // "[a-c-e]" takes a to c, then a plain '-', then 'e'.
    if (i + 2 < body.size() && body[i + 1] == '-') {
      if (body[i] <= c && c <= body[i + 2]) hit = true;
      i += 2;
    } else if (body[i] == c) {
      hit = true;
    }
  }
  return hit != negate;
}

// Walks pattern and label in step and recurses only at stars. The views are passed by value, so a
// failed try leaves the caller's position alone. "ma*" on "main" tries the empty rest against
// "in", "n" and "", and the last one matches.
bool match_from(std::string_view p, std::string_view s) {
  while (!p.empty()) {
    // Must be tested before the single '*', which would otherwise take the first star and stop at
    // a '/'.
    if (p.substr(0, 2) == "**") {
      std::string_view rest = p.substr(2);
      // The bound includes s.size(), so the run may be empty or take the whole remaining label.
      for (size_t k = 0; k <= s.size(); ++k) {
        if (match_from(rest, s.substr(k))) return true;
      }
      return false;
    }
    if (p[0] == '*') {
      std::string_view rest = p.substr(1);
      for (size_t k = 0; k <= s.size(); ++k) {
        if (match_from(rest, s.substr(k))) return true;
        if (k < s.size() && s[k] == '/') return false;
      }
      return false;
    }
    // Comes after the star cases because a star can still match an empty remainder: "main*" fits
    // "main".
    if (s.empty()) return false;
    if (p[0] == '?') {
      if (s[0] == '/') return false;
    } else if (p[0] == '[' && class_length(p) > 0) {
      const size_t n = class_length(p);
      if (!class_matches(p.substr(0, n), s[0])) return false;
      p.remove_prefix(n);
      s.remove_prefix(1);
      // The class has already advanced both views; falling through would drop one more character
      // from each.
      continue;
    } else if (p[0] != s[0]) {
      return false;
    }
    p.remove_prefix(1);
    s.remove_prefix(1);
  }
  // Leftover label text is a mismatch, so "main" doesn't match "main2".
  return s.empty();
}

}  // namespace

const AccessTable& access_table() { return kTable; }

// The result has to be spelled like the table's keys: "window" and "title" give "window.title".
// Only an absent group drops the dot; an empty one keeps it.
std::string full_name(std::optional<std::string_view> group, std::string_view name) {
  if (!group) return std::string(name);
  std::string out(*group);
  out += '.';
  out.append(name);
  return out;
}

bool label_matches(std::string_view pattern, std::string_view label) { return match_from(pattern, label); }

Verdict check_call(const AccessTable& table, std::optional<std::string_view> group, std::string_view name,
                   const Caller& caller) {
  // Program commands from the program's own pages go straight to the
  // dispatcher; from any other page they are looked up like the rest and,
  // being in no grant, refused.
  if (!group && !table.own_commands_listed && caller.origin == GrantOrigin::Local) return Verdict::ToDispatcher;
  const std::string full = full_name(group, name);
  // A denied entry refuses by name alone; its grants aren't read, so it applies to every caller
  // that gets this far.
  if (find_entry(table.denied, full)) return Verdict::Refused;
  const AccessEntry* entry = find_entry(table.allowed, full);
  if (!entry) return Verdict::Refused;
  for (const Grant& g : entry->grants) {
    // The first fitting grant decides, so a repeated grant changes nothing. Since grant_matches
    // turns away Remote callers, ToDispatcher is reached here only when own_commands_listed is
    // set.
    if (grant_matches(g, caller)) return group ? Verdict::ToShell : Verdict::ToDispatcher;
  }
  // The name is listed but no grant fits the caller, such as "window.title" asked for by a window
  // and web view not labelled "main".
  return Verdict::Refused;
}

std::string not_allowed_text(std::string_view full) { return "Command " + std::string(full) + " not allowed by ACL"; }

}  // namespace vestrano::shell
