// The saucer's frame strip, compiled into the program.
#pragma once

#include "vcl/imglist.h"

// Fills `list` with the five 77 x 65 frames of the saucer, frame 0 first.
void LoadPrismRight(TImageList& list);
