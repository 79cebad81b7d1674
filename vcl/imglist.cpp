/*
 * Keeps frames of one shared size, each stored three ways: the masked colour, one mask bit per
 * pixel, and a precomputed image that is white wherever the mask is clear, which GetBitmap copies
 * out whole. Changing the size drops every frame.
 */
#include "vcl/imglist.h"

#include <algorithm>

void TCustomImageList::SetSize(int Width, int Height) {
  width_ = std::max(Width, 0);
  height_ = std::max(Height, 0);
  frames_.clear();
}

void TCustomImageList::AddMasked(const std::vector<TColor>& colour,
                                 const std::vector<bool>& opaque) {
  const std::size_t n = std::size_t(width_) * std::size_t(height_);
  Frame f;
  f.colour.assign(n, clBlack);
  f.opaque.assign(n, false);
  f.drawn.assign(n, clWhite);
  // Short input leaves the remaining pixels black and transparent, and input past Width x Height
  // is ignored.
  for (std::size_t i = 0; i < n && i < colour.size() && i < opaque.size(); ++i) {
    f.colour[i] = colour[i] & 0xFFFFFF;
    f.opaque[i] = opaque[i];
    if (f.opaque[i]) f.drawn[i] = f.colour[i];
  }
  frames_.push_back(std::move(f));
}

TColor TCustomImageList::FrameColour(int Index, int X, int Y) const {
  return frames_.at(std::size_t(Index)).colour.at(std::size_t(Y) * width_ + X);
}

bool TCustomImageList::FrameOpaque(int Index, int X, int Y) const {
  return frames_.at(std::size_t(Index)).opaque.at(std::size_t(Y) * width_ + X);
}

void TCustomImageList::GetBitmap(int Index, TBitmap* Bitmap) const {
  if (!Bitmap) return;
  // An index out of range gives an all-white bitmap of the list's size.
  if (Index < 0 || Index >= Count()) {
    Bitmap->SetSize(width_, height_);
    for (int y = 0; y < height_; ++y) std::fill_n(Bitmap->ScanLine(y), width_, clWhite);
    return;
  }
  // Each frame is kept as it comes out: white where its mask is transparent.
  Bitmap->Assign(width_, height_, frames_[std::size_t(Index)].drawn.data());
}
