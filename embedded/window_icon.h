// The window icon: the 32-pixel picture of the application icon
// (icons/32x32.png), made into constant pixels when the program is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vestrano::embedded {

inline constexpr uint32_t kWindowIconSize = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSize * kWindowIconSize * 4;

// 8-bit red, green, blue and alpha (not premultiplied) per pixel, rows from the top.
extern const std::array<uint8_t, kWindowIconBytes> kWindowIconPixels;

}  // namespace vestrano::embedded
