/*
 * Backs the overlay's buffers with an anonymous memory file, mapped shared and read-write so the
 * compositor can map the same pages; Allocate first lets go of whatever the object held, and
 * MakeBuffer lays one buffer over the whole of it.
 */
#include "platform/wayland/shared_memory.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace platform::wayland {

bool SharedMemory::Allocate(std::size_t size) {
  Release();
  fd = memfd_create("zaz", MFD_CLOEXEC);
  if (fd < 0) return false;
  // On every failure the object ends empty (fd -1, no mapping, 0 bytes), so a later Release or
  // Allocate does nothing twice.
  if (ftruncate(fd, off_t(size)) != 0) return Release(), false;
  data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // MAP_FAILED is not null, so data is cleared before Release, which would otherwise unmap it.
  if (data == MAP_FAILED) return data = nullptr, Release(), false;
  bytes = size;
  return true;
}

void SharedMemory::Release() {
  if (data) munmap(data, bytes);
  if (fd >= 0) close(fd);
  fd = -1, data = nullptr, bytes = 0;
}

wl_buffer* MakeBuffer(wl_shm* shm, const SharedMemory& memory, int w, int h, int stride,
                      std::uint32_t format) {
  wl_shm_pool* pool = wl_shm_create_pool(shm, memory.fd, std::int32_t(memory.bytes));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, format);
  // Under the wl_shm protocol the pool's memory lives on while a buffer made from it does.
  wl_shm_pool_destroy(pool);
  return buffer;
}

std::string NoMemory() {
  return std::string("no shared memory for the overlay: ") + std::strerror(errno);
}

}  // namespace platform::wayland
