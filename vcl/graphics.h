// Canvases and off-screen bitmaps. Bitmaps hold exact 0x00RRGGBB colours, row-major, so
// the sprite code can work on their memory through ScanLine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/types.h"
#include "vcl/winapi.h"

enum TFontStyle { fsBold = 1, fsItalic = 2 };
using TFontStyles = unsigned;  // a set of TFontStyle bits

class TFont {
 public:
  TColor Color = clBlack;
  std::string Name = "MS Sans Serif";
  TFontStyles Style = 0;
  int Size = 8;  // points
};

enum TBrushStyle { bsSolid, bsClear };

class TBrush {
 public:
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

class TBitmap;

class TCanvas : public TObject {
 public:
  // A canvas bound to no device context.
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The device context drawn on; setting it binds the canvas to the screen.
  HDC Handle() const { return dc_; }
  void SetHandle(HDC dc) { dc_ = dc; }

  TBrush Brush;
  TFont Font;

  // Copies Source of Canvas into Dest of this canvas (same size; nothing is scaled): bitmap
  // to bitmap, screen to bitmap or bitmap to screen; the screen to itself copies nothing.
  // Only pixels that lie inside a bitmap on either side move; every other destination pixel
  // stays as it was. Screen pixels off the screen read as black, and writes there vanish.
  void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);

  // Text at (X, Y) with the current font; bsClear leaves the background as it is.
  void TextOut(int X, int Y, const std::string& Text);

 private:
  friend class TBitmap;
  explicit TCanvas(TBitmap* owner) : bitmap_(owner) {}
  TBitmap* bitmap_ = nullptr;
  HDC dc_ = nullptr;
};

class TBitmap : public TObject {
 public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Gives a bitmap of that size, black throughout.
  void SetSize(int Width, int Height);
  // Gives a bitmap of that size whose pixels are not set to anything, for one that is
  // filled whole before it is read (a box saved from the screen): no pass over megabytes
  // of memory that the fill writes again at once.
  void SetSizeUnfilled(int Width, int Height);
  // Makes the bitmap Width x Height holding a copy of `Pixels` (row-major).
  void Assign(int Width, int Height, const std::uint32_t* Pixels);

  TCanvas* Canvas() { return &canvas_; }
  std::uint32_t* ScanLine(int Row) { return pixels_.get() + std::size_t(Row) * width_; }
  const std::uint32_t* ScanLine(int Row) const { return pixels_.get() + std::size_t(Row) * width_; }

 private:
  // Room for the pixels, kept when the bitmap shrinks; the old pixels are gone.
  void Reserve(std::size_t n);
  int width_ = 0, height_ = 0;
  std::unique_ptr<std::uint32_t[]> pixels_;
  std::size_t capacity_ = 0;
  TCanvas canvas_{this};
};
