// Which of the shell's own operations the pages may call: the grants as data,
// the window-label patterns, and the check every call from a page passes
// before anything runs. No GTK here, so the table is tested on its own.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrano::shell {

// Where the calling page comes from: one of the program's own pages (served by
// its own scheme), or anything else.
enum class GrantOrigin { Local, Remote };

// One grant of one operation. Every grant of this program is Local, for the
// window labelled "main", with no web-view pattern and no scope.
struct Grant {
  GrantOrigin origin;
  std::span<const std::string_view> window_patterns;
  std::span<const std::string_view> webview_patterns;
};

struct AccessEntry {
  std::string_view name;  // "group.operation"
  std::span<const Grant> grants;
};

// allowed and denied, sorted by name in byte order; denied is consulted first.
struct AccessTable {
  std::span<const AccessEntry> allowed;
  std::span<const AccessEntry> denied;
  bool own_commands_listed = false;
};

// The program's table: 96 operations to "main", own pages only.
const AccessTable& access_table();

// The full name of a call: "group.name" for a shell operation, the bare name
// for a program command.
std::string full_name(std::optional<std::string_view> group, std::string_view name);

// Shell-wildcard match of a window or web-view label: "*" (any run without
// "/"), "**" (any run), "?" (one character), "[abc]", "[a-z]" and "[!abc]".
// Case counts; a plain pattern matches only itself.
bool label_matches(std::string_view pattern, std::string_view label);

// Who is calling.
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  GrantOrigin origin;
};

enum class Verdict {
  ToDispatcher,  // a program command from an own page
  ToShell,       // a granted shell operation
  Refused,       // "Command {} not allowed by ACL"
};

Verdict check_call(const AccessTable& table, std::optional<std::string_view> group, std::string_view name,
                   const Caller& caller);

std::string not_allowed_text(std::string_view full);  // "Command X not allowed by ACL"

}  // namespace vestrano::shell
