// PNG files of 0x00RRGGBB pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zazsim {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // row-major 0x00RRGGBB
};

// False (with a reason in `error`) when the file cannot be read as a PNG.
bool ReadPng(const std::string& path, Picture& out, std::string& error);
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string& error);

}  // namespace zazsim
