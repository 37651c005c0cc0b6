// post_to_ui over g_main_context_invoke.
#include "shell/ui_thread.h"

#include <glib.h>

namespace vestrano::shell {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Returning G_SOURCE_REMOVE keeps GLib from calling the same work again.
  return G_SOURCE_REMOVE;
}

// GLib calls this once it is done with the source, freeing the copy post_to_ui allocated.
void destroy_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_ui(std::function<void()> work) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)),
                             destroy_work);
}

}  // namespace vestrano::shell
