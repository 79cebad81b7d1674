/*
 * Keeps a sparse, tiled record of what the program wrote over the desktop. Each pixel is either
 * opaque (a written colour) or see-through, and a see-through pixel may carry the desktop colour
 * last seen there. It may also carry a pending flag: it just turned see-through, but the screen
 * may still show its old opaque colour. Write decides opaque or see-through by comparing each
 * pixel with kLiveDesktop and the seen colour. Compose corrects a capture of the screen and
 * records what it sees, Repainted clears the pending flags, and Forget drops tiles that no longer
 * matter. Tiles and their pictures are made only when first needed and released when empty.
 */
#include "platform/overlay/overlay.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::overlay {

// Tile counts round up by shifting, so a width of kTile + 1 takes two tiles across. A negative
// size is taken as 0 and gives no tiles.
Overlay::Overlay(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      tiles_across_((width_ + kTile - 1) >> kTileShift),
      tiles_down_((height_ + kTile - 1) >> kTileShift),
      tiles_(std::size_t(tiles_across_) * std::size_t(tiles_down_)) {}

// Starts empty and assigns, so copying and assignment share one path.
Overlay::Overlay(const Overlay& other) : Overlay(0, 0) { *this = other; }

Overlay& Overlay::operator=(const Overlay& other) {
  if (this == &other) return *this;
  width_ = other.width_, height_ = other.height_;
  tiles_across_ = other.tiles_across_, tiles_down_ = other.tiles_down_;
  pending_ = other.pending_;
  tiles_.resize(other.tiles_.size());
  // Into the tiles this one already has, where it has them: no fresh pages each time.
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    if (!other.tiles_[i])
      tiles_[i].reset();
    else if (tiles_[i])
      *tiles_[i] = *other.tiles_[i];
    else
      tiles_[i] = std::make_unique<Tile>(*other.tiles_[i]);
  }
  return *this;
}

bool Overlay::Clip(std::int32_t x, std::int32_t y, int w, int h, ScreenRect* on) const {
  *on = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  return !on->Empty();
}

Overlay::Tile::Tile(const Tile& other) { *this = other; }

Overlay::Tile& Overlay::Tile::operator=(const Tile& other) {
  if (this == &other) return *this;
  std::memcpy(colour, other.colour, sizeof colour);
  std::memcpy(seen, other.seen, sizeof seen);
  std::memcpy(pending, other.pending, sizeof pending);
  opaque = other.opaque;
  // The picture buffer is reallocated only where this tile has none, and it is released where the
  // other tile has none.
  if (!other.picture) {
    picture.reset();
  } else {
    if (!picture) picture = std::make_unique<std::uint32_t[]>(kTile * kTile);
    std::memcpy(picture.get(), other.picture.get(), sizeof(std::uint32_t) * kTile * kTile);
  }
  return *this;
}

std::uint32_t Overlay::Tile::Colour(std::size_t at) const {
  const std::uint8_t* from = colour + 3 * at;
  // colour packs each pixel's seen colour in three bytes, low byte first, as SetColour stores
  // them. On a little-endian machine, one four-byte load masked by kColour gives the same value.
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t v;
    std::memcpy(&v, from, sizeof v);
    return v & kColour;
  } else {
    return std::uint32_t(from[0]) | std::uint32_t(from[1]) << 8 | std::uint32_t(from[2]) << 16;
  }
}

void Overlay::Tile::SetColour(std::size_t at, std::uint32_t c) {
  std::uint8_t* to = colour + 3 * at;
  to[0] = std::uint8_t(c), to[1] = std::uint8_t(c >> 8), to[2] = std::uint8_t(c >> 16);
}

namespace {
// The low n bits: a run of n pixels in a row of a tile's flags.
std::uint32_t RunMask(std::int32_t n) { return n >= 32 ? ~0u : (1u << n) - 1u; }
}  // namespace

// Walks `on` row by row in runs that never cross a tile edge, handing each run its tile and the
// run's first index inside that tile. The tile is made first where `make` is set, and may be null
// otherwise. With tiles 32 wide, columns 30 to 69 go as runs of 2, 32 and 6.
template <bool make, class Self, class Each>
void Overlay::ForRuns(Self& self, const ScreenRect& on, Each each) {
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy) {
    const std::size_t tile_row = std::size_t(sy >> kTileShift) * std::size_t(self.tiles_across_);
    // Tiles are indexed row-major, so at >> kTileShift is the pixel's tile row, which picks the
    // flag word, and at & (kTile - 1) is its column, which picks the bit in that word.
    const std::size_t in_tile = std::size_t(sy & (kTile - 1)) * kTile;
    for (std::int32_t sx = on.left; sx < on.right;) {
      // end is the next tile edge or on.right, whichever comes first.
      const std::int32_t end = std::min(on.right, ((sx >> kTileShift) + 1) << kTileShift);
      auto& tile = self.tiles_[tile_row + std::size_t(sx >> kTileShift)];
      if constexpr (make) {
        if (!tile) tile = std::make_unique<Tile>();
      }
      each(sy, sx, end - sx, tile.get(), in_tile + std::size_t(sx & (kTile - 1)));
      sx = end;
    }
  }
}

// dst holds a capture of the screen, and that capture shows the overlay's own opaque pixels. Each
// opaque or pending pixel is replaced by what the desktop underneath is known to be. Every other
// pixel is the desktop itself, and its colour is recorded in the tile as seen.
void Overlay::Compose(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                      std::int64_t stride) {
  ScreenRect on;
  if (!Clip(x, y, w, h, &on)) return;
  // Every pixel read through a transparent one is noted as seen: the tiles are made.
  ForRuns<true>(
      *this, on, [&](std::int32_t sy, std::int32_t sx, std::int32_t n, Tile* tile, std::size_t at) {
        Pixel* out = dst + (sy - std::int64_t{y}) * stride + (sx - std::int64_t{x});
        const std::uint32_t* cell = tile->picture ? tile->picture.get() + at : nullptr;
        // The run's pending flags, shifted down so that bit i belongs to the run's pixel i.
        const std::uint32_t pending = tile->pending[at >> kTileShift] >> (at & (kTile - 1));
        if (!cell && !(pending & RunMask(n))) {
          // Nothing opaque, nothing awaiting a repaint: the whole run is the desktop.
          for (std::int32_t i = 0; i < n; ++i)
            tile->SetColour(at + std::size_t(i), out[i] &= kColour);
          // All n seen bits are set at once, shifted to the run's column within the tile row's
          // word.
          tile->seen[at >> kTileShift] |= RunMask(n) << (at & (kTile - 1));
          return;
        }
        std::uint32_t noted = 0;
        for (std::int32_t i = 0; i < n; ++i) {
          // An opaque cell means the capture shows the overlay itself here, so the written colour
          // stands in for it.
          if (cell && cell[i]) {
            out[i] = cell[i] & kColour;
          } else if ((pending >> i) & 1u) {
            // The capture may still show the opaque colour this pixel had: what
            // was written here, the desktop as last seen (or the live desktop
            // itself), is what the screen is about to show.
            const std::size_t a = at + std::size_t(i);
            out[i] = tile->Seen(a) ? tile->Colour(a) : kLiveDesktop;
          } else {
            // Plain desktop: masked to its colour and recorded, with its seen bit set after the
            // loop.
            out[i] &= kColour;
            tile->SetColour(at + std::size_t(i), out[i]);
            noted |= 1u << i;
          }
        }
        tile->seen[at >> kTileShift] |= noted << (at & (kTile - 1));
      });
}

// The blind read. dst gets the written colour where a pixel is opaque, else the desktop as last
// seen, else kLiveDesktop.
void Overlay::ComposeUnseen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                            std::int64_t stride) const {
  ScreenRect on;
  if (!Clip(x, y, w, h, &on)) return;
  ForRuns<false>(
      *this, on,
      [&](std::int32_t sy, std::int32_t sx, std::int32_t n, const Tile* tile, std::size_t at) {
        Pixel* out = dst + (sy - std::int64_t{y}) * stride + (sx - std::int64_t{x});
        // An absent tile has nothing written and nothing seen, so the whole run is kLiveDesktop.
        if (!tile) {
          std::fill_n(out, n, kLiveDesktop);
          return;
        }
        for (std::int32_t i = 0; i < n; ++i) {
          const std::size_t a = at + std::size_t(i);
          const std::uint32_t cell = tile->Cell(a);
          out[i] = cell ? cell & kColour : tile->Seen(a) ? tile->Colour(a) : kLiveDesktop;
        }
      });
}

// Returns the bounding rectangle of the pixels whose cell changed. Pixels that went from opaque to
// see-through are added to pending_, because the screen may still show them opaque until
// Repainted.
ScreenRect Overlay::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                          std::int64_t stride) {
  ScreenRect on, changed{}, turned{};
  if (!Clip(x, y, w, h, &on)) return changed;
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy) {
    const Pixel* row = src + (sy - std::int64_t{y}) * stride;
    // For each row: the first and last columns whose cell changed, and the first and last that
    // turned see-through; -1 while there are none.
    std::int32_t first = -1, last = -1, first_turned = -1, last_turned = -1;
    ForRuns<false>(
        *this, ScreenRect{on.left, sy, on.right, sy + 1},
        [&](std::int32_t, std::int32_t sx, std::int32_t n, Tile* tile, std::size_t at) {
          const Pixel* from = row + (sx - std::int64_t{x});
          if (!tile) {
            // Nothing here yet: only a pixel that stays opaque needs the tile.
            if (std::all_of(from, from + n, [](Pixel p) { return p == kLiveDesktop; })) return;
            auto& made = tiles_[std::size_t(sy >> kTileShift) * std::size_t(tiles_across_) +
                                std::size_t(sx >> kTileShift)];
            made = std::make_unique<Tile>();
            tile = made.get();
          }
          std::uint32_t* cell = tile->picture ? tile->picture.get() + at : nullptr;
          const std::size_t flags = at >> kTileShift;  // the run's row of the tile
          const unsigned shift = unsigned(at & (kTile - 1));
          const std::uint32_t seen = tile->seen[flags] >> shift;
          if (!cell && (seen & RunMask(n)) == RunMask(n)) {
            // All see-through and all seen here: a run of the desktop's own colours (a box
            // put back) changes nothing, and is told by packing it as the sight is packed.
            std::uint32_t differs = 0, live = 0;
            // live flags any kLiveDesktop in the run, which falls through to the full loop.
            // differs collects any colour bit that departs from the recorded sight.
            for (std::int32_t i = 0; i < n; ++i) {
              live |= std::uint32_t(from[i] == kLiveDesktop);
              differs |= (tile->Colour(at + std::size_t(i)) ^ from[i]) & kColour;
            }
            if (!live && !differs) return;
          }
          std::uint32_t pending = tile->pending[flags] >> shift;
          int opaque = tile->opaque;
          for (std::int32_t i = 0; i < n; ++i) {
            const Pixel p = from[i];
            const std::uint32_t was = cell ? cell[i] : 0u;
            const std::uint32_t bit = 1u << i;
            std::uint32_t now;
            // The desktop's own colour, as last seen here: see-through.
            if (p == kLiveDesktop ||
                ((seen & bit) && tile->Colour(at + std::size_t(i)) == (p & kColour))) {
              // A pixel that was opaque and is now see-through becomes pending and widens this
              // row's turned range.
              now = 0;
              if (was) {
                pending |= bit;
                if (first_turned < 0) first_turned = sx + i;
                last_turned = sx + i;
              }
            } else {
              // Any other value is opaque, and an opaque pixel no longer waits for a repaint.
              now = kOpaque | (p & kColour);
              pending &= ~bit;
            }
            if (was == now) continue;
            if (!cell) {
              // The first change in a tile without a picture makes one, with every cell
              // see-through until written.
              tile->picture = std::make_unique<std::uint32_t[]>(kTile * kTile);  // zeroed
              cell = tile->picture.get() + at;
            }
            cell[i] = now;
            // opaque counts the tile's non-zero cells. It goes up by 1 for see-through to opaque,
            // down by 1 for the reverse, and is unchanged for a colour change.
            opaque += (now != 0) - (was != 0);
            if (first < 0) first = sx + i;
            last = sx + i;
          }
          // The run's pending flags back in their place; the rest of the row's stay.
          const std::uint32_t run = RunMask(n) << shift;
          tile->pending[flags] = (tile->pending[flags] & ~run) | ((pending << shift) & run);
          tile->opaque = opaque;
          // Nothing opaque left: the picture goes, and with it its memory.
          if (opaque == 0) tile->picture.reset();
        });
    // The rows' spans are merged into one bounding rectangle.
    if (first >= 0) changed = changed.Union({first, sy, last + 1, sy + 1});
    if (first_turned >= 0) turned = turned.Union({first_turned, sy, last_turned + 1, sy + 1});
  }
  pending_ = pending_.Union(turned);
  return changed;
}

// Drops tiles with no picture that lie wholly outside both keep and pending_, losing their seen
// colours. A tile holding a pending pixel lies inside pending_, so it stays.
void Overlay::Forget(const ScreenRect& keep) {
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    if (!tiles_[i] || tiles_[i]->picture) continue;
    const auto l = std::int32_t(i % std::size_t(tiles_across_)) << kTileShift;
    const auto t = std::int32_t(i / std::size_t(tiles_across_)) << kTileShift;
    if (!keep.Clip(l, t, kTile, kTile).Empty() || !pending_.Clip(l, t, kTile, kTile).Empty())
      continue;
    tiles_[i].reset();
  }
}

// Clears the pending flags within pending_, the bounding rectangle of every pixel turned since the
// last call, then empties it. Absent tiles are skipped.
void Overlay::Repainted() {
  ForRuns<false>(*this, pending_,
                 [](std::int32_t, std::int32_t, std::int32_t n, Tile* tile, std::size_t at) {
                   if (tile) tile->pending[at >> kTileShift] &= ~(RunMask(n) << (at & (kTile - 1)));
                 });
  pending_ = ScreenRect{};
}

// Writes raw cells into dst: 0 for see-through, the stored value for opaque. Positions are taken
// from r's corner, and the parts of r off the overlay are left unwritten.
void Overlay::CopyOut(const ScreenRect& r, std::uint32_t* dst, std::int64_t stride) const {
  const ScreenRect on = ScreenRect{0, 0, width_, height_}.Clip(r);
  ForRuns<false>(
      *this, on,
      [&](std::int32_t sy, std::int32_t sx, std::int32_t n, const Tile* tile, std::size_t at) {
        std::uint32_t* out =
            dst + (sy - std::int64_t{r.top}) * stride + (sx - std::int64_t{r.left});
        if (tile && tile->picture)
          std::memcpy(out, tile->picture.get() + at, std::size_t(n) * sizeof(std::uint32_t));
        else
          std::fill_n(out, n, 0u);
      });
}

std::uint32_t Overlay::At(int x, int y) const {
  std::uint32_t p = 0;
  // p starts at 0, so a point off the overlay reads as see-through.
  CopyOut(ScreenRect{x, y, x + 1, y + 1}, &p, 1);
  return p;
}

bool Overlay::AnyOpaque(const ScreenRect& r) const {
  const ScreenRect on = ScreenRect{0, 0, width_, height_}.Clip(r);
  if (on.Empty()) return false;
  // A tile's count says it for the whole tile; only a tile cut by r is looked into.
  for (std::int32_t ty = on.top >> kTileShift; ty <= (on.bottom - 1) >> kTileShift; ++ty)
    for (std::int32_t tx = on.left >> kTileShift; tx <= (on.right - 1) >> kTileShift; ++tx) {
      const Tile* tile =
          tiles_[std::size_t(ty) * std::size_t(tiles_across_) + std::size_t(tx)].get();
      // A tile whose count is zero has no opaque cell, and a tile wholly inside r with a non-zero
      // count surely has one. So only tiles that r cuts through are scanned cell by cell.
      if (!tile || tile->opaque == 0) continue;
      const ScreenRect in = on.Clip(tx << kTileShift, ty << kTileShift, kTile, kTile);
      if (in.Width() == kTile && in.Height() == kTile) return true;
      for (std::int32_t y = in.top; y < in.bottom; ++y)
        for (std::int32_t x = in.left; x < in.right; ++x)
          if (tile->Cell(std::size_t(y & (kTile - 1)) * kTile + std::size_t(x & (kTile - 1))))
            return true;
    }
  return false;
}

// Counts the tiles that were made, their pictures and the tile pointer array.
std::size_t Overlay::StateBytes() const {
  const std::size_t made = std::size_t(
      std::count_if(tiles_.begin(), tiles_.end(), [](const auto& t) { return t != nullptr; }));
  const std::size_t pictures = std::size_t(
      std::count_if(tiles_.begin(), tiles_.end(), [](const auto& t) { return t && t->picture; }));
  return made * sizeof(Tile) + pictures * sizeof(std::uint32_t) * kTile * kTile +
         tiles_.size() * sizeof(tiles_[0]);
}

}  // namespace platform::overlay
