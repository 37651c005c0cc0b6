// Reading PNG files in the install tests: the size in the header, and the
// pixels as 8-bit RGBA (straight alpha), rows from the top.
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vestrano::install_test {

// Carries pixels between decode_png and write_png, which use libpng's simplified API with four
// bytes a pixel and no padding between rows. png_size stays apart from it, taking the dimensions
// from fixed header offsets, so a result from it does not show that the image data decodes.
// Failures come back as an empty optional or false.
struct Rgba {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

inline std::optional<std::pair<unsigned, unsigned>> png_size(const std::string& bytes) {
  // The 24 bytes cover the signature, the chunk's length and type, and the two dimensions read
  // below.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  auto be32 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<unsigned>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<unsigned>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
           static_cast<unsigned>(static_cast<uint8_t>(bytes[at + 3]));
  };
  return std::make_pair(be32(16), be32(20));
}

inline std::optional<Rgba> decode_png(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // Set after the begin call, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it: 32 by 32 gives 4096 bytes.
  image.format = PNG_FORMAT_RGBA;
  Rgba out{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return std::nullopt;
  return out;
}

inline bool write_png(const std::string& path, const Rgba& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr) != 0;
}

}  // namespace vestrano::install_test
