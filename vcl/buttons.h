// The bitmap button: a push button that could carry a glyph (ours carries none).
#pragma once

#include "vcl/stdctrls.h"

class TBitBtn : public TButton {
 public:
  using TButton::TButton;
};
