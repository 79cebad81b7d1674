#include "platform/overlay/overlay.h"

#include <algorithm>
#include <cstring>

namespace platform::overlay {

Overlay::Overlay(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      tiles_across_((width_ + kTile - 1) >> kTileShift),
      tiles_down_((height_ + kTile - 1) >> kTileShift),
      tiles_(std::size_t(tiles_across_) * std::size_t(tiles_down_)) {}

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
  std::memcpy(seen, other.seen, sizeof seen);
  opaque = other.opaque;
  if (!other.picture) {
    picture.reset();
  } else {
    if (!picture) picture = std::make_unique<std::uint32_t[]>(kTile * kTile);
    std::memcpy(picture.get(), other.picture.get(), sizeof(std::uint32_t) * kTile * kTile);
  }
  return *this;
}

template <bool make, class Self, class Each>
void Overlay::ForRuns(Self& self, const ScreenRect& on, Each each) {
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy) {
    const std::size_t tile_row = std::size_t(sy >> kTileShift) * std::size_t(self.tiles_across_);
    const std::size_t in_tile = std::size_t(sy & (kTile - 1)) * kTile;
    for (std::int32_t sx = on.left; sx < on.right;) {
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

void Overlay::Compose(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                      std::int64_t stride) {
  ScreenRect on;
  if (!Clip(x, y, w, h, &on)) return;
  // Every pixel read through a transparent one is noted as seen: the tiles are made.
  ForRuns<true>(*this, on,
                [&](std::int32_t sy, std::int32_t sx, std::int32_t n, Tile* tile, std::size_t at) {
                  Pixel* out = dst + (sy - std::int64_t{y}) * stride + (sx - std::int64_t{x});
                  std::uint32_t* seen = tile->seen + at;
                  const std::uint32_t* cell = tile->picture ? tile->picture.get() + at : nullptr;
                  for (std::int32_t i = 0; i < n; ++i) {
                    if (cell && cell[i]) {
                      out[i] = cell[i] & kColour;
                    } else if (seen[i] & kPending) {
                      // The capture may still show the opaque colour this pixel had: what
                      // was written here, the desktop as last seen (or the live desktop
                      // itself), is what the screen is about to show.
                      out[i] = seen[i] & kSeen ? seen[i] & kColour : kLiveDesktop;
                    } else {
                      out[i] &= kColour;
                      seen[i] = out[i] | kSeen;
                    }
                  }
                });
}

void Overlay::ComposeUnseen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                            std::int64_t stride) const {
  ScreenRect on;
  if (!Clip(x, y, w, h, &on)) return;
  ForRuns<false>(
      *this, on,
      [&](std::int32_t sy, std::int32_t sx, std::int32_t n, const Tile* tile, std::size_t at) {
        Pixel* out = dst + (sy - std::int64_t{y}) * stride + (sx - std::int64_t{x});
        if (!tile) {
          std::fill_n(out, n, kLiveDesktop);
          return;
        }
        for (std::int32_t i = 0; i < n; ++i) {
          const std::uint32_t cell = tile->Cell(at + std::size_t(i));
          const std::uint32_t seen = tile->seen[at + std::size_t(i)];
          out[i] = cell ? cell & kColour : seen & kSeen ? seen & kColour : kLiveDesktop;
        }
      });
}

ScreenRect Overlay::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                          std::int64_t stride) {
  ScreenRect on, changed{}, turned{};
  if (!Clip(x, y, w, h, &on)) return changed;
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy) {
    const Pixel* row = src + (sy - std::int64_t{y}) * stride;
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
          std::uint32_t* seen = tile->seen + at;
          std::uint32_t* cell = tile->picture ? tile->picture.get() + at : nullptr;
          if (!cell) {
            // All see-through here: a run of the desktop's own colours (a box put back)
            // changes nothing, and is told without a branch a pixel.
            std::uint32_t differs = 0;
            for (std::int32_t i = 0; i < n; ++i)
              differs |=
                  std::uint32_t(from[i] != kLiveDesktop) &
                  std::uint32_t((seen[i] & (kSeen | kColour)) != (kSeen | (from[i] & kColour)));
            if (!differs) return;
          }
          int opaque = tile->opaque;
          for (std::int32_t i = 0; i < n; ++i) {
            const Pixel p = from[i];
            const std::uint32_t sight = seen[i];
            const std::uint32_t was = cell ? cell[i] : 0u;
            std::uint32_t now;
            // The desktop's own colour, as last seen here: see-through.
            if (p == kLiveDesktop || (sight & (kSeen | kColour)) == (kSeen | (p & kColour))) {
              now = 0;
              if (was) {
                seen[i] = sight | kPending;
                if (first_turned < 0) first_turned = sx + i;
                last_turned = sx + i;
              }
            } else {
              now = kOpaque | (p & kColour);
              if (sight & kPending) seen[i] = sight & ~kPending;
            }
            if (was == now) continue;
            if (!cell) {
              tile->picture = std::make_unique<std::uint32_t[]>(kTile * kTile);  // zeroed
              cell = tile->picture.get() + at;
            }
            cell[i] = now;
            opaque += (now != 0) - (was != 0);
            if (first < 0) first = sx + i;
            last = sx + i;
          }
          tile->opaque = opaque;
          // Nothing opaque left: the picture goes, and with it its memory.
          if (opaque == 0) tile->picture.reset();
        });
    if (first >= 0) changed = changed.Union({first, sy, last + 1, sy + 1});
    if (first_turned >= 0) turned = turned.Union({first_turned, sy, last_turned + 1, sy + 1});
  }
  pending_ = pending_.Union(turned);
  return changed;
}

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

void Overlay::Repainted() {
  ForRuns<false>(*this, pending_,
                 [](std::int32_t, std::int32_t, std::int32_t n, Tile* tile, std::size_t at) {
                   if (tile)
                     for (std::int32_t i = 0; i < n; ++i)
                       tile->seen[at + std::size_t(i)] &= ~kPending;
                 });
  pending_ = ScreenRect{};
}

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

std::size_t Overlay::StateBytes() const {
  const std::size_t made = std::size_t(
      std::count_if(tiles_.begin(), tiles_.end(), [](const auto& t) { return t != nullptr; }));
  const std::size_t pictures = std::size_t(
      std::count_if(tiles_.begin(), tiles_.end(), [](const auto& t) { return t && t->picture; }));
  return made * sizeof(Tile) + pictures * sizeof(std::uint32_t) * kTile * kTile +
         tiles_.size() * sizeof(tiles_[0]);
}

}  // namespace platform::overlay
