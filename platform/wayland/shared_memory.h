// Shared memory the compositor can map, and buffers over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct wl_buffer;
struct wl_shm;

namespace platform::wayland {

// An anonymous file, sized and mapped here. Let go of by Release, not by its destructor: a
// buffer the compositor holds may still lie over it.
struct SharedMemory {
  int fd = -1;
  void* data = nullptr;
  std::size_t bytes = 0;

  // False where there is no memory for it.
  bool Allocate(std::size_t size);
  void Release();
};

// A w x h buffer over the whole of `memory`.
wl_buffer* MakeBuffer(wl_shm* shm, const SharedMemory& memory, int w, int h, int stride,
                      std::uint32_t format);

// What to say where there was no memory for the overlay (errno's reason).
std::string NoMemory();

}  // namespace platform::wayland
