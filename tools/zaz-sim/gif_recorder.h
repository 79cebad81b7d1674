// An animated GIF of a run at 25 frames per virtual second: each frame holds only the
// rectangle that changed since the one before, so a flying saucer costs a few hundred
// bytes a frame. Colours come from one palette made of the starting screen and the
// saucer's own colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/port.h"

struct GifFileType;

namespace zazsim {

class GifRecorder {
 public:
  // `screen` is the w x h screen (it must outlive the recorder); `extra` colours (the
  // saucer's) get a share of the palette of their own. Scale 1 to 8 shrinks the picture.
  GifRecorder(const std::vector<platform::Pixel>& screen, int width, int height, int scale,
              const std::vector<platform::Pixel>& extra);
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // False with a reason when the file cannot be written.
  bool Open(const std::string& path, std::string& error);
  // The screen changed inside `rect` at virtual time `micros`.
  void Changed(const platform::ScreenRect& rect, std::int64_t micros);
  // Writes what is still pending and closes the file.
  bool Finish(std::int64_t micros, std::string& error);

  std::int64_t frames_written() const { return frames_written_; }

 private:
  struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    std::int64_t at = 0;
  };
  void BuildPalette(const std::vector<platform::Pixel>& extra);
  void Scaled(int left, int top, int right, int bottom, std::vector<platform::Pixel>& out) const;
  void Emit(std::int64_t at);
  void WritePending(std::int64_t until);
  std::uint8_t Index(platform::Pixel p, int x, int y) const;

  const std::vector<platform::Pixel>& screen_;
  int width_, height_, scale_, out_w_, out_h_;
  std::vector<platform::Pixel> shown_;  // the scaled picture as the GIF shows it now
  std::vector<platform::Pixel> palette_;
  std::vector<std::uint8_t> lut_;  // 6 bits a channel to palette index
  GifFileType* gif_ = nullptr;
  bool have_pending_ = false;
  Frame pending_;
  // Screen area changed since the last frame, in screen pixels.
  int dirty_l_ = 0, dirty_t_ = 0, dirty_r_ = 0, dirty_b_ = 0;
  bool dirty_ = false;
  std::int64_t next_frame_ = 0;
  std::int64_t frames_written_ = 0;
};

}  // namespace zazsim
