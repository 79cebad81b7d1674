// A list of equally sized frames, each a colour image with a one-bit mask.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"

class TCustomImageList : public TComponent {
 public:
  using TComponent::TComponent;

  int Count() const { return int(frames_.size()); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int Width, int Height);

  // Adds a frame: `colour` and `opaque` are Width x Height, row-major.
  void AddMasked(const std::vector<TColor>& colour, const std::vector<bool>& opaque);
  TColor FrameColour(int Index, int X, int Y) const;
  bool FrameOpaque(int Index, int X, int Y) const;

  // Makes Bitmap Width x Height and white throughout, then draws frame Index onto it
  // through its mask: opaque pixels take the frame's colour, the rest stay 0xFFFFFF.
  void GetBitmap(int Index, TBitmap* Bitmap) const;

 private:
  struct Frame {
    std::vector<TColor> colour;
    std::vector<bool> opaque;
    std::vector<TColor> drawn;  // the frame as GetBitmap draws it, white where transparent
  };
  int width_ = 0, height_ = 0;
  std::vector<Frame> frames_;
};

class TImageList : public TCustomImageList {
 public:
  using TCustomImageList::TCustomImageList;
};
