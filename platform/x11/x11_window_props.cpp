/*
 * Helpers that label the program's windows for window managers: class hint and PID, lists of
 * atoms, single CARDINALs and _NET_WM_STATE changes. ChangeWmState chooses between two paths by
 * map state: a mapped window's change is sent to the root as a client message for the window
 * manager to apply, while an unmapped window's own property is rewritten directly.
 */
#include "platform/x11/x11_window_props.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <vector>

namespace platform::x11 {

namespace {

// Sent to the root with both substructure masks, where a window manager listening for redirected
// requests picks it up; l[0] to l[3] carry the action, the two atoms and the source.
void AskWindowManager(Display* d, Window root, Window window, bool add, Atom state,
                      const Atom (&atoms)[2]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
  event.xclient.data.l[1] = long(atoms[0]);
  event.xclient.data.l[2] = long(atoms[1]);
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Both atoms are first dropped wherever they appear, so adding twice leaves one copy each, and
// they are appended only when adding. A missing property, a failed read or a format other than 32
// leaves kept empty, so the replace writes just the two atoms or nothing.
void EditOwnState(Display* d, Window window, bool add, Atom state, const Atom (&atoms)[2]) {
  std::vector<Atom> kept;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, state, 0, 64, False, XA_ATOM, &actual, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (format == 32)
      for (unsigned long i = 0; i < count; ++i) {
        // With format 32, Xlib hands items back as longs, the size of Atom, so indexing as Atom
        // reads each item.
        const Atom a = reinterpret_cast<const Atom*>(data)[i];
        if (a != atoms[0] && a != atoms[1]) kept.push_back(a);
      }
    XFree(data);
  }
  if (add) kept.insert(kept.end(), atoms, atoms + 2);
  XChangeProperty(d, window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(kept.data()), int(kept.size()));
}

}  // namespace

unsigned long Intern(Display* d, const char* name) { return XInternAtom(d, name, False); }

void MarkAsZaz(Display* d, unsigned long window) {
  XClassHint class_hint{};
  // Arrays rather than literals, since XClassHint's fields are non-const char pointers.
  char name[] = "zaz", klass[] = "Zaz";
  class_hint.res_name = name;
  class_hint.res_class = klass;
  XSetClassHint(d, window, &class_hint);
  SetCardinal(d, window, "_NET_WM_PID", long(getpid()));
}

void SetAtoms(Display* d, unsigned long window, const char* property,
              std::initializer_list<const char*> values) {
  std::vector<Atom> atoms;
  for (const char* v : values) atoms.push_back(Intern(d, v));
  XChangeProperty(d, window, Intern(d, property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
}

// Xlib takes format-32 data as longs, which is why a long is passed.
void SetCardinal(Display* d, unsigned long window, const char* property, long value) {
  XChangeProperty(d, window, Intern(d, property), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
}

void ChangeWmState(Display* d, unsigned long root, unsigned long window, bool add,
                   const char* first, const char* second) {
  const Atom state = Intern(d, "_NET_WM_STATE");
  const Atom atoms[2] = {Intern(d, first), Intern(d, second)};
  XWindowAttributes attributes{};
  // Should this call fail, attributes stays zeroed, and a map_state of 0 is IsUnmapped, so the
  // property is edited directly.
  XGetWindowAttributes(d, window, &attributes);
  if (attributes.map_state != IsUnmapped)
    AskWindowManager(d, root, window, add, state, atoms);
  else
    EditOwnState(d, window, add, state, atoms);
}

}  // namespace platform::x11
