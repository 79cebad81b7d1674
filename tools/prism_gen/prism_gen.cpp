// Draws the saucer's frame strip: a small ray-marched scene (a mottled grey dome with a
// blue collar on a wide bronze disc with radial seams and rim lights), seen slightly from
// above, rendered once per frame with the disc turned a fifth of a seam spacing further.
//
//   prism_gen <strip.xpm> [<preview.png>]
//   prism_gen --icon <size> <icon.png>
//
// Writes the five frames side by side as an XPM (transparent pixels `None`, the rest exact
// #RRGGBB) and, if asked, a 4x preview over a checker; or the first frame as a square icon
// of size x size pixels with an alpha channel, for the desktop's menus. Everything is
// deterministic: no clock, and the only randomness is a hash of lattice coordinates with a fixed
// seed.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kFrameW = 77, kFrameH = 65, kFrames = 5;
constexpr double kPi = std::numbers::pi;

// ---------------------------------------------------------------- small vector maths

struct V3 {
  double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Norm(V3 a) { return a * (1.0 / std::sqrt(Dot(a, a))); }
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double Smooth(double e0, double e1, double v) {
  const double t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// ---------------------------------------------------------------- fixed-seed noise

std::uint32_t Hash(int x, int y, int z) {
  std::uint32_t h = 0x9E3779B9u ^ std::uint32_t(x) * 0x85EBCA6Bu;
  h ^= std::uint32_t(y) * 0xC2B2AE35u;
  h = (h ^ (h >> 15)) * 0x27D4EB2Fu;
  h ^= std::uint32_t(z) * 0x165667B1u;
  h = (h ^ (h >> 13)) * 0x85EBCA6Bu;
  return h ^ (h >> 16);
}
double Lattice(int x, int y, int z) { return (Hash(x, y, z) & 0xFFFFFF) / double(0xFFFFFF); }

// Value noise in 0..1, smooth between lattice points.
double Noise(V3 p) {
  const int ix = int(std::floor(p.x)), iy = int(std::floor(p.y)), iz = int(std::floor(p.z));
  const double fx = p.x - ix, fy = p.y - iy, fz = p.z - iz;
  const double ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy),
               uz = fz * fz * (3 - 2 * fz);
  double c[2][2][2];
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int d = 0; d < 2; ++d) c[a][b][d] = Lattice(ix + a, iy + b, iz + d);
  auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
  const double x00 = lerp(c[0][0][0], c[1][0][0], ux), x10 = lerp(c[0][1][0], c[1][1][0], ux);
  const double x01 = lerp(c[0][0][1], c[1][0][1], ux), x11 = lerp(c[0][1][1], c[1][1][1], ux);
  return lerp(lerp(x00, x10, uy), lerp(x01, x11, uy), uz);
}

double Fbm(V3 p, int octaves) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * Noise(p);
    norm += amp;
    p = p * 2.03 + V3{17.1, 5.3, 11.7};
    amp *= 0.5;
  }
  return sum / norm;
}

// ---------------------------------------------------------------- the saucer

// Object space: y up, the disc's axis; z towards the viewer. One unit is one pixel.
constexpr double kDiscR = 37.3;                  // disc radius: columns 1..75 exactly
constexpr double kRimHalf = 2.3;                 // half height of the rim band
constexpr double kTopRise = 3.0;                 // how far the disc's top bulges up at its centre
constexpr double kBottomDrop = 6.0;              // how far its underside sags at the centre
constexpr double kDomeR = 23.0;                  // dome radius at its foot
constexpr double kDomeH = 21.1;                  // dome height above its centre
constexpr double kDomeY = 2.5;                   // dome centre height
constexpr double kBandH = 2.6;                   // height of the blue collar above the disc
constexpr double kElevation = 24.0 * kPi / 180;  // the view looks down this much

constexpr int kSeams = 10;  // radial seams; one light group between each pair
constexpr double kSpacing = 2 * kPi / kSeams;
constexpr int kGroupLights = 3;
constexpr double kLightStep = 0.075;  // radians between lights of a group
constexpr double kLightR = 1.2;       // light radius on the rim band

const V3 kToLight = Norm({-0.6, 0.75, 0.45});  // upper left, a little in front

double DiscTop(double r) { return kRimHalf + kTopRise * (1 - (r / kDiscR) * (r / kDiscR)); }
double DiscBottom(double r) { return -kRimHalf - kBottomDrop * (1 - (r / kDiscR) * (r / kDiscR)); }

enum class Part { kNone, kDome, kBand, kTop, kRim, kUnder };

// Negative inside. Dome and disc are separate terms so the hit can tell them apart.
double DomeField(V3 p) {
  const V3 q{p.x / kDomeR, (p.y - kDomeY) / kDomeH, p.z / kDomeR};
  const double rough = 0.35 * (Noise(p * 0.9) - 0.5);
  // Cut off at the disc's mid plane, so nothing of it shows below the disc.
  return std::max((std::sqrt(Dot(q, q)) - 1) * kDomeR + rough, -p.y);
}
double DiscField(V3 p, int* face = nullptr) {
  const double r = std::sqrt(p.x * p.x + p.z * p.z);
  const double side = r - kDiscR, top = p.y - DiscTop(r), under = DiscBottom(r) - p.y;
  if (face) *face = side >= top && side >= under ? 0 : top >= under ? 1 : 2;
  return std::max({side, top, under});
}
double Field(V3 p) { return std::min(DomeField(p), DiscField(p)); }

// Whether the dome stands between p and the light.
bool InDomeShadow(V3 p) {
  for (double t = 0.2; t < 50; t += 0.25)
    if (DomeField(p + kToLight * t) < 0) return true;
  return false;
}

V3 Normal(V3 p) {
  const double e = 0.04;
  return Norm({Field(p + V3{e, 0, 0}) - Field(p - V3{e, 0, 0}),
               Field(p + V3{0, e, 0}) - Field(p - V3{0, e, 0}),
               Field(p + V3{0, 0, e}) - Field(p - V3{0, 0, e})});
}

struct Hit {
  bool hit = false;
  double r = 0, g = 0, b = 0;
  int light = -1;   // which rim light, if any
  double glow = 0;  // how close to its centre, 1 at the centre
};

// Angle around the axis in the disc's own frame, turned by `turn`.
double DiscAngle(V3 p, double turn) {
  double a = std::atan2(p.z, p.x) - turn;
  a = std::fmod(a, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  return a;
}

V3 Shade(V3 albedo, V3 n, double ambient, double shine_power, double shine) {
  const V3 view{0, std::sin(kElevation), std::cos(kElevation)};  // towards the eye
  const double diffuse = std::max(0.0, Dot(n, kToLight));
  const V3 h = Norm(kToLight + view);
  const double s = shine * std::pow(std::max(0.0, Dot(n, h)), shine_power);
  const double k = ambient + (1 - ambient) * diffuse;
  return {albedo.x * k + s, albedo.y * k + s, albedo.z * k + s};
}

// The dome: its blue collar just above the disc, rough grey above that.
V3 ShadeDome(V3 p, V3 n) {
  const double r = std::sqrt(p.x * p.x + p.z * p.z);
  const double above = p.y - DiscTop(r);
  if (above < kBandH) {
    // The blue collar, with a dark groove where it meets the grey.
    const double groove = Smooth(kBandH - 0.7, kBandH - 0.1, above);
    const double fleck = 0.9 + 0.2 * Noise(p * 1.7);
    const V3 blue = V3{0.16, 0.34, 0.86} * (fleck * (1 - 0.55 * groove));
    return Shade(blue, n, 0.35, 24, 0.35);
  }
  // Rough grey: broad blotches, finer grain, and a few dark pits.
  const double blotch = Fbm(p * 0.22, 3), grain = Noise(p * 1.1 + V3{40, 0, 0});
  const double pit = Noise(p * 0.6 + V3{0, 80, 0}) > 0.78 ? 0.8 : 1.0;
  const double g = (0.38 + 0.34 * blotch + 0.14 * (grain - 0.5)) * pit;
  return Shade(V3{g, g * 1.0, g * 1.04}, n, 0.3, 18, 0.28);
}

// The disc's top: bronze panels, seams with a lit edge, two rings. `local` is the angle
// since the last seam.
V3 ShadeTop(V3 p, V3 n, double local, double r, double mottle) {
  const double arc = std::min(local, kSpacing - local) * r;  // distance to a seam
  double k = mottle;
  if (arc < 0.55)
    k *= 0.45;
  else if (local < kSpacing / 2 && arc < 1.2)
    k *= 1.18;  // bevel catching the light
  const double ring1 = std::abs(r - 0.64 * kDiscR), ring2 = std::abs(r - (kDiscR - 2.2));
  if (ring1 < 0.5 || ring2 < 0.45) k *= 0.6;
  if (InDomeShadow(p + n * 0.3)) k *= 0.62;
  return Shade(V3{0.80, 0.52, 0.24} * k, n, 0.28, 30, 0.30);
}

// The rim band: darker bronze carrying the lights; `out` learns which light, if any.
V3 ShadeRim(V3 p, V3 n, double a, double mottle, Hit& out) {
  // Lit along its upper edge, falling off into the shadow under the disc.
  const double fall = 0.55 + 0.45 * Smooth(-kRimHalf, kRimHalf, p.y);
  const double lip = p.y < -kRimHalf + 0.45 ? 0.6 : 1.0;
  V3 c = Shade(V3{0.56, 0.34, 0.15} * (mottle * fall * lip), n, 0.35, 20, 0.2);
  const double group = std::floor(a / kSpacing);
  for (int i = 0; i < kGroupLights; ++i) {
    const double la = (group + 0.5) * kSpacing + (i - 1) * kLightStep;
    const double s = (a - la) * kDiscR, d = std::sqrt(s * s + p.y * p.y);
    if (d < kLightR) {
      const double t = 1 - d / kLightR;
      const V3 hot{1.0, 0.93, 0.55}, warm{0.98, 0.55, 0.12};
      c = warm + (hot - warm) * t;
      out.light = int(group) * kGroupLights + i;
      out.glow = t;
    }
  }
  return c;
}

// The disc, by the face the point lies on (0 the rim, 1 the top, 2 the underside).
V3 ShadeDisc(V3 p, V3 n, int face, double turn, Hit& out) {
  const double a = DiscAngle(p, turn);
  const double local = std::fmod(a, kSpacing);  // angle since the last seam
  const double r = std::sqrt(p.x * p.x + p.z * p.z);
  // Panel texture in the panel's own coordinates, so every panel turns alike.
  const V3 panel{local * r * 0.5, r * 0.5, 3.0};
  const double mottle = 0.88 + 0.22 * Fbm(panel, 3);
  if (face == 1) return ShadeTop(p, n, local, r, mottle);
  if (face == 0) return ShadeRim(p, n, a, mottle, out);
  // The underside, mostly in shadow.
  return Shade(V3{0.42, 0.26, 0.12} * mottle, n, 0.4, 10, 0.05);
}

Hit ShadePoint(V3 p, double turn) {
  Hit out;
  out.hit = true;
  const V3 n = Normal(p);
  int face = 0;
  const double disc = DiscField(p, &face);
  const V3 c = DomeField(p) < disc ? ShadeDome(p, n) : ShadeDisc(p, n, face, turn, out);
  out.r = c.x;
  out.g = c.y;
  out.b = c.z;
  return out;
}

// Where the view ray through screen point (u, v) (v up) first meets the saucer.
bool Trace(double u, double v, V3* at) {
  const V3 right{1, 0, 0}, up{0, std::cos(kElevation), -std::sin(kElevation)};
  const V3 dir{0, -std::sin(kElevation), -std::cos(kElevation)};
  const V3 origin = right * u + up * v - dir * 45.0;
  // Far from the surface the field is close to a distance, so take long strides there
  // and fine steps near it, where thin parts (the rim) must not be skipped.
  const double fine = 0.06;
  double prev = 0;
  for (double t = 0; t < 90;) {
    const double d = Field(origin + dir * t);
    if (d < 0) {
      double lo = prev, hi = t;
      for (int i = 0; i < 24; ++i) {
        const double mid = (lo + hi) / 2;
        (Field(origin + dir * mid) < 0 ? hi : lo) = mid;
      }
      *at = origin + dir * hi;
      return true;
    }
    prev = t;
    t += std::max(fine, 0.6 * (d - 0.4));
  }
  return false;
}

// ---------------------------------------------------------------- frames

constexpr double kCentreX = 38.5;  // screen position of the disc's axis
constexpr double kCentreY = 36.1;

struct Frame {
  std::array<std::uint32_t, kFrameW * kFrameH> colour{};
  std::array<bool, kFrameW * kFrameH> opaque{};
};

std::uint32_t Pack(double r, double g, double b) {
  auto ch = [](double v) { return std::uint32_t(std::lround(Clamp01(v) * 255)); };
  return ch(r) << 16 | ch(g) << 8 | ch(b);
}
bool NearWhite(std::uint32_t c) {
  return (c >> 16 & 0xFF) >= 250 && (c >> 8 & 0xFF) >= 250 && (c & 0xFF) >= 250;
}

constexpr int kGlints = 5;  // near-white pixels per frame, at the front-most lights

Frame Render(int index) {
  const double turn = index * kSpacing / kFrames;
  Frame f;
  struct Best {
    int pixel = -1;
    double glow = 0;
    double front = 0;
  };
  std::map<int, Best> lights;
  const int sub = 3;
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x) {
      const int i = y * kFrameW + x;
      V3 p;
      // The centre ray alone decides the mask: one bit, no blending with the background.
      if (!Trace(x + 0.5 - kCentreX, kCentreY - (y + 0.5), &p)) continue;
      f.opaque[i] = true;
      const Hit centre = ShadePoint(p, turn);
      double r = 0, g = 0, b = 0;
      int n = 0;
      for (int sy = 0; sy < sub; ++sy)
        for (int sx = 0; sx < sub; ++sx) {
          V3 q;
          if (!Trace(x + (sx + 0.5) / sub - kCentreX, kCentreY - (y + (sy + 0.5) / sub), &q))
            continue;
          const Hit h = ShadePoint(q, turn);
          r += h.r, g += h.g, b += h.b, ++n;
        }
      std::uint32_t c = Pack(r / n, g / n, b / n);
      if (NearWhite(c)) c = Pack(0.95, 0.95, 0.93);  // near white is kept for the glints
      f.colour[i] = c;
      if (centre.light >= 0) {
        Best& best = lights[centre.light];
        if (centre.glow > best.glow) best = {i, centre.glow, p.z};
      }
    }
  // The brightest glints: the centre pixels of the lights nearest the viewer.
  std::vector<Best> order;
  for (const auto& [id, best] : lights) order.push_back(best);
  std::sort(order.begin(), order.end(),
            [](const Best& a, const Best& b) { return a.front > b.front; });
  const std::uint32_t glints[] = {0xFFFEFA, 0xFDFCFA, 0xFFFFFB, 0xFCFBFA, 0xFEFDFA};
  for (int k = 0; k < kGlints && k < int(order.size()); ++k)
    f.colour[std::size_t(order[std::size_t(k)].pixel)] = glints[k];
  return f;
}

// ---------------------------------------------------------------- output

// Every printable character but the quote, the backslash and '?' (no trigraphs).
std::string Alphabet() {
  std::string a;
  for (char c = ' '; c <= '~'; ++c)
    if (c != '"' && c != '\\' && c != '?') a += c;
  return a;
}

std::string Hex(std::uint32_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", unsigned(c));
  return buf;
}

void WriteXpm(const std::string& path, const std::vector<Frame>& frames) {
  const int w = kFrameW * kFrames, h = kFrameH;
  std::map<std::uint32_t, std::string> codes;  // ordered, so the table is stable
  for (const Frame& f : frames)
    for (int i = 0; i < kFrameW * kFrameH; ++i)
      if (f.opaque[i]) codes[f.colour[i]];
  const std::string abc = Alphabet();
  int cpp = 1;
  for (std::size_t room = abc.size(); room < codes.size() + 1; room *= abc.size()) ++cpp;
  const std::string none(std::size_t(cpp), ' ');
  std::size_t next = 1;  // code 0 is all spaces: None
  for (auto& [colour, code] : codes) {
    std::size_t k = next++;
    code.assign(std::size_t(cpp), ' ');
    for (int d = cpp - 1; d >= 0; --d, k /= abc.size()) code[std::size_t(d)] = abc[k % abc.size()];
  }
  std::ofstream out(path, std::ios::binary);
  out << "/* XPM */\n"
      << "/* The saucer's five frames side by side; drawn by tools/prism_gen. */\n"
      << "static const char* prism_right_xpm[] = {\n"
      << "\"" << w << ' ' << h << ' ' << codes.size() + 1 << ' ' << cpp << "\",\n"
      << "\"" << none << " c None\",\n";
  for (const auto& [colour, code] : codes) out << "\"" << code << " c " << Hex(colour) << "\",\n";
  for (int y = 0; y < h; ++y) {
    out << '"';
    for (int x = 0; x < w; ++x) {
      const Frame& f = frames[std::size_t(x / kFrameW)];
      const int i = y * kFrameW + x % kFrameW;
      out << (f.opaque[i] ? codes[f.colour[i]] : none);
    }
    out << (y + 1 < h ? "\",\n" : "\"\n");
  }
  out << "};\n";
}

bool WritePreview(const std::string& path, const std::vector<Frame>& frames) {
  const int scale = 4, gap = 8, margin = 8, cell = 8;
  const int w = 2 * margin + kFrames * kFrameW * scale + (kFrames - 1) * gap;
  const int h = 2 * margin + kFrameH * scale;
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t c = ((x / cell + y / cell) % 2) ? 0x8C8C8C : 0x6E6E6E;
      const int fx = x - margin, fy = y - margin;
      const int pitch = kFrameW * scale + gap;
      if (fx >= 0 && fy >= 0 && fy < kFrameH * scale && fx % pitch < kFrameW * scale &&
          fx / pitch < kFrames) {
        const Frame& f = frames[std::size_t(fx / pitch)];
        const int i = (fy / scale) * kFrameW + (fx % pitch) / scale;
        if (f.opaque[i]) c = f.colour[i];
      } else if (fx >= 0 && fy >= 0 && fy < kFrameH * scale && fx / pitch < kFrames) {
        c = 0x3A3A3A;  // the gap between frames
      }
      std::uint8_t* px = &rgb[(std::size_t(y) * w + x) * 3];
      px[0] = std::uint8_t(c >> 16), px[1] = std::uint8_t(c >> 8), px[2] = std::uint8_t(c);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(w);
  image.height = png_uint_32(h);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), w * 3, nullptr) != 0;
}

// The frame scaled to fit a size x size square, centred, transparent around it. Each icon
// pixel averages 8 x 8 samples of the frame (nearest frame pixel each), its colour weighted
// by how many of them are opaque: smooth edges whether the frame shrinks or grows.
bool WriteIcon(const std::string& path, const Frame& f, int size) {
  const double scale = double(size) / std::max(kFrameW, kFrameH);
  const double off_x = (size - kFrameW * scale) / 2, off_y = (size - kFrameH * scale) / 2;
  const int sub = 8;
  std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0;
      int covered = 0;
      for (int sy = 0; sy < sub; ++sy)
        for (int sx = 0; sx < sub; ++sx) {
          const int fx = int(std::floor((x + (sx + 0.5) / sub - off_x) / scale));
          const int fy = int(std::floor((y + (sy + 0.5) / sub - off_y) / scale));
          if (fx < 0 || fy < 0 || fx >= kFrameW || fy >= kFrameH) continue;
          const int i = fy * kFrameW + fx;
          if (!f.opaque[i]) continue;
          r += f.colour[i] >> 16 & 0xFF, g += f.colour[i] >> 8 & 0xFF, b += f.colour[i] & 0xFF;
          ++covered;
        }
      std::uint8_t* px = &rgba[(std::size_t(y) * size + x) * 4];
      if (covered == 0) continue;  // transparent black
      px[0] = std::uint8_t(std::lround(r / covered));
      px[1] = std::uint8_t(std::lround(g / covered));
      px[2] = std::uint8_t(std::lround(b / covered));
      px[3] = std::uint8_t(std::lround(255.0 * covered / (sub * sub)));
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(size);
  image.height = png_uint_32(size);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), size * 4, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--icon") {
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "prism_gen: icon size %s is not 16 to 1024\n", argv[2]);
      return 2;
    }
    if (!WriteIcon(argv[3], Render(0), size)) {
      std::fprintf(stderr, "prism_gen: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr,
                 "usage: prism_gen <strip.xpm> [<preview.png>]\n"
                 "       prism_gen --icon <size> <icon.png>\n");
    return 2;
  }
  std::vector<Frame> frames;
  for (int k = 0; k < kFrames; ++k) frames.push_back(Render(k));
  for (int k = 0; k < kFrames; ++k) {
    int opaque = 0, bright = 0, top = kFrameH, bottom = -1, left = kFrameW, right = -1;
    for (int y = 0; y < kFrameH; ++y)
      for (int x = 0; x < kFrameW; ++x) {
        const int i = y * kFrameW + x;
        if (!frames[std::size_t(k)].opaque[i]) continue;
        ++opaque;
        bright += NearWhite(frames[std::size_t(k)].colour[i]);
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
    std::fprintf(stderr, "frame %d: %d opaque, %d near white, columns %d-%d, rows %d-%d\n", k,
                 opaque, bright, left, right, top, bottom);
  }
  WriteXpm(argv[1], frames);
  if (argc == 3 && !WritePreview(argv[2], frames)) {
    std::fprintf(stderr, "prism_gen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
