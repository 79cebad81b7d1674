/*
 * Paints a fixed desktop scene into the caller's vector of 0xRRGGBB pixels: a dusk wallpaper,
 * desktop icons, three application windows and a taskbar. Canvas holds the vector by reference and
 * clips every write to its width and height, so shapes may lie partly or wholly off screen. Fill,
 * Round, Shadow and Text all end in Blend, which mixes one colour into one pixel channel by
 * channel. DrawDesktop sizes and clears the vector, then paints layers in a fixed order, each
 * covering the ones before it.
 */
#include "tools/zaz-sim/desktop_picture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/text/text_raster.h"

namespace zazsim {

namespace {

using Pixel = std::uint32_t;

// The vector must outlive the canvas and hold at least w * h pixels; DrawDesktop sizes it before
// building one.
class Canvas {
 public:
  Canvas(std::vector<Pixel>& px, int w, int h) : px_(px), w_(w), h_(h) {}

  // a is coverage from 0 to 255: at 0 or below, or off the canvas, nothing changes, and at 255 or
  // above the colour replaces the pixel.
  void Blend(int x, int y, Pixel c, int a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
    Pixel& p = px_[std::size_t(y) * w_ + x];
    if (a >= 255) {
      p = c;
      return;
    }
    // Only the three low bytes are mixed; the top byte of the result is zero. With c = 0xFF, p =
    // 0, a = 128 the sum is 32640 + 127, and dividing by 255 gives 128.
    Pixel out = 0;
    for (int s = 0; s <= 16; s += 8) {
      const int cv = int(c >> s) & 0xFF, pv = int(p >> s) & 0xFF;
      out |= Pixel((cv * a + pv * (255 - a) + 127) / 255) << s;
    }
    p = out;
  }

  void Fill(int x, int y, int w, int h, Pixel c, int a = 255) {
    // Bounds are clamped to the canvas first, so a large or negative rectangle only costs its
    // visible part.
    for (int j = std::max(y, 0); j < std::min(y + h, h_); ++j)
      for (int i = std::max(x, 0); i < std::min(x + w, w_); ++i) Blend(i, j, c, a);
  }

  // A rectangle with rounded corners, anti-aliased.
  void Round(int x, int y, int w, int h, int r, Pixel c, int a = 255) {
    for (int j = std::max(y, 0); j < std::min(y + h, h_); ++j)
      for (int i = std::max(x, 0); i < std::min(x + w, w_); ++i) {
        // Each pixel centre is pulled onto the core rectangle inset by r on every side; its
        // distance to that point decides coverage. Inside the core the distance is 0, so the pixel
        // is full.
        const double cx = std::clamp(double(i) + 0.5, double(x + r), double(x + w - r));
        const double cy = std::clamp(double(j) + 0.5, double(y + r), double(y + h - r));
        const double d = std::hypot(i + 0.5 - cx, j + 0.5 - cy);
        // Coverage ramps over one pixel around radius r: with r = 8 and d = 8.2 it is 0.3, and
        // Blend gets alpha 77 at a = 255.
        const double cover = std::clamp(r + 0.5 - d, 0.0, 1.0);
        Blend(i, j, c, int(a * cover + 0.5));
      }
  }

  // A soft shadow under a window.
  void Shadow(int x, int y, int w, int h) {
    // Fourteen black layers of alpha 9, the largest first. The edges reach from x + 4 - k to x + w
    // - 4 + k and from y + 8 - k to y + h + k, so the shadow sits 4 px low. The middle is under
    // all fourteen layers, so it darkens towards the window.
    for (int k = 14; k >= 1; --k)
      Round(x - k + 4, y - k + 8, w + 2 * k - 8, h + 2 * k - 8, k + 6, 0, 9);
  }

  void Text(int x, int y, const std::string& s, Pixel c, int points = 9, bool bold = false,
            const char* face = "Liberation Sans") {
    platform::FontRequest f;
    f.name = face;
    f.points = points;
    f.bold = bold;
    f.colour = c;
    // The glyph mask comes back at 96 dpi with its own left and top offsets, and each mask value
    // goes to Blend as alpha, in colour c.
    const platform::text::Coverage cov = platform::text::Rasterise(s, f, 96);
    for (int j = 0; j < cov.height; ++j)
      for (int i = 0; i < cov.width; ++i)
        Blend(x + cov.left + i, y + cov.top + j, c, cov.alpha[std::size_t(j) * cov.width + i]);
  }

  int w() const { return w_; }
  int h() const { return h_; }

 private:
  std::vector<Pixel>& px_;
  int w_, h_;
};

// Per-channel linear mix: t = 0 gives a and t = 1 gives b, and values are clamped to 0..255. For
// example, Mix(0x000000, 0xFFFFFF, 0.35) rounds 89.25 down to 0x59 in each channel.
Pixel Mix(Pixel a, Pixel b, double t) {
  Pixel out = 0;
  for (int s = 0; s <= 16; s += 8) {
    const double v = ((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t;
    out |= Pixel(std::clamp(int(v + 0.5), 0, 255)) << s;
  }
  return out;
}

// Dusk over hills: a sky gradient with a low glow, and two soft ridges.
void Wallpaper(Canvas& c) {
  for (int y = 0; y < c.h(); ++y) {
    // The gradient is scaled to 1080 rows whatever the height; below that t passes 1, and Mix
    // clamps the result. The colour stops switch at t = 0.55, which is row 594.
    const double t = double(y) / 1080.0;
    const Pixel sky =
        t < 0.55 ? Mix(0x14213D, 0x3C4F7A, t / 0.55) : Mix(0x3C4F7A, 0xC9826B, (t - 0.55) / 0.45);
    for (int x = 0; x < c.w(); ++x) {
      const double dx = (x - 1350.0) / 900.0, dy = (y - 760.0) / 420.0;
      // A Gaussian glow centred at (1350, 760), wide in x, with a peak weight of 0.35 towards the
      // warm colour.
      const double glow = std::exp(-(dx * dx + dy * dy) * 1.6) * 0.35;
      Pixel p = Mix(sky, 0xF2B880, glow);
      const double ridge1 = 760 + 60 * std::sin(x / 260.0) + 30 * std::sin(x / 97.0 + 1.3);
      const double ridge2 = 860 + 45 * std::sin(x / 340.0 + 2.0) + 20 * std::sin(x / 130.0);
      // Below each sine ridge the darkening ramps in over 2 pixels, which softens the edge. It is
      // capped at 0.85 or 0.9, so a little of the sky colour stays.
      if (y > ridge1) p = Mix(p, 0x2A2F4F, std::clamp((y - ridge1) / 2.0, 0.0, 1.0) * 0.85);
      if (y > ridge2) p = Mix(p, 0x1A1C30, std::clamp((y - ridge2) / 2.0, 0.0, 1.0) * 0.9);
      c.Fill(x, y, 1, 1, p);
    }
  }
}

// A window frame with its title bar and the three buttons; returns the client's top.
int Window(Canvas& c, int x, int y, int w, int h, const std::string& title, Pixel accent,
           Pixel body) {
  // The shadow goes first so that the frame painted next covers its middle.
  c.Shadow(x, y, w, h);
  c.Round(x, y, w, h, 8, 0xF3F3F3);
  c.Fill(x, y + 8, w, h - 16, 0xF3F3F3);
  c.Round(x + 1, y + 1, w - 2, 34, 7, 0xE9E9EC);
  // The rounded title bar is squared off below its top corners, so only the top two corners stay
  // round.
  c.Fill(x + 1, y + 20, w - 2, 16, 0xE9E9EC);
  c.Round(x + 12, y + 11, 14, 14, 3, accent);
  c.Text(x + 36, y + 11, title, 0x202124, 9, true);
  // Minimise, maximise, close.
  c.Fill(x + w - 118, y + 18, 12, 1, 0x404040);
  c.Fill(x + w - 76, y + 12, 11, 1, 0x404040);
  c.Fill(x + w - 76, y + 22, 11, 1, 0x404040);
  c.Fill(x + w - 76, y + 12, 1, 11, 0x404040);
  c.Fill(x + w - 66, y + 12, 1, 11, 0x404040);
  // The close cross: two 11-pixel diagonals that meet in the middle.
  for (int i = 0; i < 11; ++i) {
    c.Blend(x + w - 32 + i, y + 12 + i, 0x404040, 255);
    c.Blend(x + w - 22 - i, y + 12 + i, 0x404040, 255);
  }
  // The body starts below the 35-pixel title bar and leaves a 1-pixel frame at the sides and the
  // bottom; the returned row is where callers place their content.
  c.Fill(x + 1, y + 36, w - 2, h - 37, body);
  return y + 36;
}

void Editor(Canvas& c) {
  const int x = 70, y = 70, w = 500, h = 390;
  const int top = Window(c, x, y, w, h, "notes.txt - Text Editor", 0x2F80ED, 0xFFFFFF);
  c.Fill(x + 1, top, w - 2, 26, 0xF7F7F8);
  const char* menu[] = {"File", "Edit", "View", "Search", "Help"};
  int mx = x + 14;
  for (const char* m : menu) {
    c.Text(mx, top + 6, m, 0x333333);
    // Menu items are spaced by an estimate of 8 px per character plus 18, not by measured text
    // widths.
    mx += int(std::string(m).size()) * 8 + 18;
  }
  c.Fill(x + 1, top + 26, w - 2, 1, 0xDDDDDD);
  const char* lines[] = {
      "Shopping list for the weekend",
      "",
      "- bread, butter, two dozen eggs",
      "- coffee beans (the dark roast)",
      "- batteries for the kitchen clock",
      "",
      "Call the garage about the winter tyres.",
      "Book the table for Friday, 7 pm, four people.",
      "",
      "Ideas for the garden:",
      "  tomatoes along the south wall,",
      "  herbs in the old wooden box,",
      "  and a bench under the apple tree.",
      "",
      "Remember: the meeting moved to Thursday.",
  };
  int ly = top + 38;
  for (const char* l : lines) {
    c.Text(x + 14, ly, l, 0x24292E, 9, false, "Liberation Mono");
    ly += 19;
  }
  // The caret stands on the last line drawn (ly has already moved on by 19). It is 41 mono
  // characters of 7 px in, just past the 40 characters of that line.
  c.Fill(x + 14 + 41 * 7, ly - 19, 1, 15, 0x111111);  // the caret
}

void Files(Canvas& c) {
  const int x = 1010, y = 110, w = 780, h = 470;
  const int top = Window(c, x, y, w, h, "Documents - Files", 0xF2C94C, 0xFFFFFF);
  c.Fill(x + 1, top, 190, h - 37, 0xF5F6F8);
  const char* places[] = {"Home",  "Desktop",  "Documents", "Downloads",
                          "Music", "Pictures", "Videos",    "Trash"};
  int py = top + 16;
  for (int i = 0; i < 8; ++i) {
    // Only Documents gets the selection background, in line with the window title.
    if (i == 2) c.Round(x + 8, py - 5, 176, 26, 5, 0xDCE7FA);
    c.Round(x + 18, py, 14, 12, 2, i == 7 ? 0x9AA0A6 : 0x6FA8F5);
    c.Text(x + 42, py - 1, places[i], 0x333333);
    py += 32;
  }
  c.Fill(x + 191, top, 1, h - 37, 0xE0E0E0);
  c.Text(x + 210, top + 14, "Name", 0x5F6368, 9, true);
  c.Text(x + 520, top + 14, "Size", 0x5F6368, 9, true);
  c.Text(x + 620, top + 14, "Modified", 0x5F6368, 9, true);
  c.Fill(x + 200, top + 36, w - 210, 1, 0xE0E0E0);
  struct Row {
    const char* name;
    const char* size;
    const char* date;
    Pixel icon;
  };
  const Row rows[] = {
      {"Holiday photos", "14 items", "Yesterday", 0x6FA8F5},
      {"Invoices 2026", "32 items", "3 Dec", 0x6FA8F5},
      {"budget.ods", "48 kB", "Today", 0x34A853},
      {"letter to the landlord.odt", "21 kB", "2 Dec", 0x4285F4},
      {"recipes.pdf", "2.4 MB", "28 Nov", 0xEA4335},
      {"band rehearsal.ogg", "6.1 MB", "27 Nov", 0xA142F4},
      {"garden plan.png", "830 kB", "25 Nov", 0xFBBC04},
      {"notes.txt", "1 kB", "Today", 0x9AA0A6},
      {"tax return draft.odt", "35 kB", "20 Nov", 0x4285F4},
      {"cat.jpg", "1.2 MB", "18 Nov", 0xFBBC04},
  };
  int ry = top + 46;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // The third row is shown as selected.
    if (i == 2) c.Fill(x + 200, ry - 6, w - 210, 30, 0xE8F0FE);
    c.Round(x + 210, ry, 16, 16, 3, rows[i].icon);
    c.Text(x + 236, ry + 1, rows[i].name, 0x202124);
    c.Text(x + 520, ry + 1, rows[i].size, 0x5F6368);
    c.Text(x + 620, ry + 1, rows[i].date, 0x5F6368);
    ry += 36;
  }
}

void Terminal(Canvas& c) {
  const int x = 1180, y = 640, w = 640, h = 330;
  const int top = Window(c, x, y, w, h, "Terminal", 0x27AE60, 0x1E1F29);
  const char* lines[] = {
      "$ ls ~/projects",
      "garden  letters  photos  recipes",
      "$ cd ~/projects/garden && make plan",
      "drawing beds ....... done",
      "watering schedule .. done",
      "$ uptime",
      " 12:00:00 up 3 days,  2:14,  1 user",
      "$ _",
  };
  int ly = top + 12;
  for (const char* l : lines) {
    // Prompt lines, which start with '$', are cyan; output lines are light grey.
    c.Text(x + 14, ly, l, l[0] == '$' ? 0x8BE9FD : 0xE6E6E6, 10, false, "Liberation Mono");
    ly += 22;
  }
}

void Icons(Canvas& c) {
  struct Icon {
    const char* label;
    Pixel colour;
  };
  const Icon icons[] = {
      {"Home", 0x6FA8F5}, {"Photos", 0xFBBC04}, {"Music", 0xA142F4}, {"Trash", 0x9AA0A6}};
  int y = 520;
  for (const Icon& i : icons) {
    c.Round(40, y, 48, 40, 6, i.colour);
    c.Round(40, y, 22, 10, 3, Mix(i.colour, 0xFFFFFF, 0.35));
    // The label is centred on x = 64, the icon's middle, assuming 8 px per character.
    c.Text(64 - int(std::string(i.label).size()) * 4, y + 46, i.label, 0xFFFFFF);
    y += 96;
  }
}

void Taskbar(Canvas& c) {
  const int h = 48, y = c.h() - h;
  // Alpha 235 lets a trace of the wallpaper show through the bar.
  c.Fill(0, y, c.w(), h, 0x16171D, 235);
  c.Fill(0, y, c.w(), 1, 0x3A3B45);
  c.Round(10, y + 8, 32, 32, 16, 0x4C8DF6);
  c.Text(19, y + 15, "z", 0xFFFFFF, 12, true);
  const Pixel apps[] = {0x2F80ED, 0xF2C94C, 0x27AE60, 0xEB5757, 0x9B51E0};
  for (int i = 0; i < 5; ++i) {
    c.Round(64 + i * 52, y + 8, 32, 32, 7, apps[i]);
    // Running indicators appear under the first three launchers only.
    if (i < 3) c.Fill(72 + i * 52, y + 44, 16, 3, 0x8AB4F8);
  }
  c.Round(360, y + 9, 300, 30, 15, 0x2A2B33);
  c.Text(378, y + 17, "Search for apps and files", 0x9AA0A6);
  c.Text(c.w() - 92, y + 8, "12:00", 0xFFFFFF, 9, true);
  c.Text(c.w() - 104, y + 26, "16 Dec 2026", 0xC8C8C8);
}

}  // namespace

void DrawDesktop(std::vector<std::uint32_t>& pixels, int width, int height) {
  // assign both clears any earlier picture and gives the vector the w * h pixels that Canvas
  // indexes.
  pixels.assign(std::size_t(width) * height, 0);
  Canvas c(pixels, width, height);
  Wallpaper(c);
  Icons(c);
  Editor(c);
  Files(c);
  Terminal(c);
  Taskbar(c);
}

}  // namespace zazsim
