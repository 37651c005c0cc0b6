// The web view's right-click menu, cut down to what a desktop program's page
// offers: the editing actions, in Spanish, over a text field; "Copiar" over
// selected text; no menu anywhere else (no Back, Forward, Stop or Reload).
// UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace vestrano::shell {

// The label under which an action of WebKit's menu is kept, or nothing when
// it is dropped. `editable`: the menu is for a text field.
std::optional<std::string_view> kept_menu_label(WebKitContextMenuAction action, bool editable);

// Makes the view's menus follow the rule above.
void limit_context_menu(WebKitWebView* view);

}  // namespace vestrano::shell
