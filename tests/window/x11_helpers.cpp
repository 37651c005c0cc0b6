// The things the window tests ask of the X server directly.
#include "tests/window/window_fixture.h"

#include <cstring>

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vestrano::window_test {

// Each call opens its own connection to the X server, does one job there and closes the connection
// before returning, so the functions share no state and need no order. A display that cannot be
// opened shows in the result: false, an empty optional or -1.
bool close_as_user(const std::string& display, unsigned long xid) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever input that client selected.
  const int sent = XSendEvent(d, xid, False, NoEventMask, &event);
  XFlush(d);
  XCloseDisplay(d);
  // Nonzero means only that the event was encoded for sending; the window may still be open on
  // return.
  return sent != 0;
}

std::optional<std::pair<int, int>> minimum_size_hint(const std::string& display, unsigned long xid) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return std::nullopt;
  XSizeHints hints;
  long supplied = 0;
  std::optional<std::pair<int, int>> out;
  // The minimum fields carry meaning only when PMinSize is set.
  if (XGetWMNormalHints(d, xid, &hints, &supplied) && (hints.flags & PMinSize)) {
    out = std::make_pair(hints.min_width, hints.min_height);
  }
  XCloseDisplay(d);
  return out;
}

int viewable_popups(const std::string& display) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return -1;
  ::Window root_return = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  int popups = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      // Override-redirect windows bypass the window manager, so they stay direct children of the
      // root, where this loop looks.
      if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable &&
          attributes.override_redirect) {
        ++popups;
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(d);
  return popups;
}

}  // namespace vestrano::window_test
