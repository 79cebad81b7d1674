/*
 * Converts between PNG files and row-major 0x00RRGGBB pixel vectors with libpng's simplified API,
 * always through a packed buffer of three bytes a pixel in red, green, blue order.
 */
#include "tools/zaz-sim/image_io.h"

#include <png.h>

#include <cstring>

namespace zazsim {

bool ReadPng(const std::string& path, Picture& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // On failure libpng leaves its reason in image.message, which becomes `error`.
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message;
    return false;
  }
  // Set after the header is read, so libpng converts whatever the file holds to 8-bit RGB.
  image.format = PNG_FORMAT_RGB;
  // Row stride 0 means packed rows: width x height x 3 bytes.
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  out.width = int(image.width);
  out.height = int(image.height);
  out.pixels.resize(std::size_t(out.width) * out.height);
  // `out` is only written after a successful read; bytes 0x12, 0x34, 0x56 become 0x00123456.
  for (std::size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] =
        std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return true;
}

// `pixels` must hold width x height entries; the top byte of each is dropped.
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string& error) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    rgb[3 * i] = std::uint8_t(pixels[i] >> 16);
    rgb[3 * i + 1] = std::uint8_t(pixels[i] >> 8);
    rgb[3 * i + 2] = std::uint8_t(pixels[i]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  return true;
}

}  // namespace zazsim
