// The properties zaz's windows carry for window managers, pagers and compositors.
#pragma once

#include <initializer_list>

struct _XDisplay;

namespace platform::x11 {

unsigned long Intern(_XDisplay* display, const char* name);
// WM_CLASS "zaz", "Zaz" and _NET_WM_PID: whose window it is, on every window zaz makes.
void MarkAsZaz(_XDisplay* display, unsigned long window);
// A property of 32-bit atoms set to `values`, and one of a single CARDINAL.
void SetAtoms(_XDisplay* display, unsigned long window, const char* property,
              std::initializer_list<const char*> values);
void SetCardinal(_XDisplay* display, unsigned long window, const char* property, long value);

// Adds (add) or takes away the two _NET_WM_STATE atoms: a mapped window's state belongs to
// the window manager, which is asked; an unmapped one carries its own, read when it is mapped.
void ChangeWmState(_XDisplay* display, unsigned long root, unsigned long window, bool add,
                   const char* first, const char* second);

}  // namespace platform::x11
