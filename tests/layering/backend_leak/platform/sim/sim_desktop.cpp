// A backend that reaches into another: the layering check must refuse it.
#include "platform/x11/x11_desktop.h"
