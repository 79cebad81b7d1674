// Shared rooms are fine to include from a backend.
#include "platform/text/text_raster.h"
