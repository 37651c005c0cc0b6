// The right-click menu of the web view: WebKit's own menu is rebuilt from the
// editing actions it offers, relabelled in Spanish; navigation, links, images,
// input methods and everything else are left out.
#include "shell/context_menu.h"

#include <string>
#include <vector>

namespace vestrano::shell {

std::optional<std::string_view> kept_menu_label(WebKitContextMenuAction action, bool editable) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return "Copiar";
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      if (editable) return "Cortar";
      return std::nullopt;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      if (editable) return "Pegar";
      return std::nullopt;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      if (editable) return "Pegar como texto sin formato";
      return std::nullopt;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      if (editable) return "Eliminar";
      return std::nullopt;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      if (editable) return "Seleccionar todo";
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

namespace {

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  const bool editable = webkit_hit_test_result_context_is_editable(hit);
  // WebKit's items, in its order, with a separator between groups where it
  // had one; never one at either end or two in a row.
  std::vector<WebKitContextMenuItem*> kept;
  bool separator_pending = false;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
    if (webkit_context_menu_item_is_separator(item)) {
      separator_pending = !kept.empty();
      continue;
    }
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    const auto label = kept_menu_label(action, editable);
    if (!label) continue;
    if (separator_pending) kept.push_back(webkit_context_menu_item_new_separator());
    separator_pending = false;
    const std::string text(*label);
    kept.push_back(webkit_context_menu_item_new_from_stock_action_with_label(action, text.c_str()));
  }
  webkit_context_menu_remove_all(menu);
  // Nothing left: no menu at all.
  if (kept.empty()) return TRUE;
  for (WebKitContextMenuItem* item : kept) webkit_context_menu_append(menu, item);
  return FALSE;
}

}  // namespace

void limit_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace vestrano::shell
