// A move routine that reaches past the port: the layering check must refuse it.
#include <X11/Xlib.h>

#include "vcl/graphics.h"
