// The icon files: the five the configuration names, each of its size, the
// Windows icon group's six images in their order, the macOS family readable,
// all one picture with the program's window icon.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "shell/app_context.h"
#include "tests/install/png_read.h"
#include "tests/updater/update_fixture.h"

namespace vestrano::install_test {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// Each test reads files from the source tree's icons folder as raw bytes and checks them against
// values written out here or against the program's built-in configuration. The ICO and ICNS
// containers store integers in opposite byte orders, so le and be pick out the lengths that
// delimit each image, and png_size reads that image's header. Only the window icon test decodes
// pixels. The tests share no state but this path, so their order does not matter.
const fs::path kIcons = fs::path(VESTRANO_SOURCE_DIR) / "icons";

// Starts at the last byte, which is the most significant: the bytes 20 00 give 0x0020, or 32. The
// cast keeps a char of 0x80 or more from sign-extending over the bits already gathered.
uint32_t le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}
uint32_t be(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

TEST(IconFiles, TheConfiguredFilesExistAtTheirSizes) {
  const shell::ApplicationContext context = shell::build_app_context(embedded::builtin_assets());
  ASSERT_EQ(context.configuration.icons.size(), 5u);
  for (const std::string& icon : context.configuration.icons) {
    EXPECT_TRUE(fs::is_regular_file(fs::path(VESTRANO_SOURCE_DIR) / icon)) << icon;
  }
  const std::pair<const char*, unsigned> pngs[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [name, size] : pngs) {
    EXPECT_EQ(png_size(read_file(kIcons / name)), std::make_pair(size, size)) << name;
  }
}

TEST(IconFiles, TheWindowsIconHoldsSixPngImagesInItsOrder) {
  const std::string ico = read_file(kIcons / "icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le(ico, 0, 2), 0u);
  EXPECT_EQ(le(ico, 2, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(le(ico, 4, 2), 6u);
  const unsigned sizes[] = {32, 16, 24, 48, 64, 256};
  for (size_t i = 0; i < 6; ++i) {
    // Entries follow the 6-byte header, 16 bytes each: image 2 has its entry at 38, its length at
    // 46 and its offset, counted from the start of the file, at 50.
    const size_t entry = 6 + 16 * i;
    const unsigned size = sizes[i];
    // One byte cannot hold 256, which is stored as 0; the remainder leaves the smaller sizes as
    // they are.
    EXPECT_EQ(le(ico, entry, 1), size % 256) << i;
    EXPECT_EQ(le(ico, entry + 1, 1), size % 256) << i;
    EXPECT_EQ(le(ico, entry + 6, 2), 32u) << "bits per pixel of image " << i;
    const uint32_t length = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
    ASSERT_LE(offset + length, ico.size()) << i;
    EXPECT_EQ(png_size(ico.substr(offset, length)), std::make_pair(size, size)) << i;
  }
  // Its 32-pixel image is the 32-pixel icon file.
  EXPECT_EQ(ico.substr(le(ico, 6 + 12, 4), le(ico, 6 + 8, 4)), read_file(kIcons / "32x32.png"));
}

TEST(IconFiles, TheMacIconFamilyIsReadable) {
  const std::string icns = read_file(kIcons / "icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  EXPECT_EQ(be(icns, 4), icns.size());
  std::map<std::string, unsigned> sizes;
  // Each element's length counts its own 8-byte header, so one of 108 bytes holds a 100-byte PNG.
  for (size_t at = 8; at < icns.size();) {
    ASSERT_LE(at + 8, icns.size());
    const uint32_t length = be(icns, at + 4);
    // A smaller length would wrap the subtraction below, and zero would keep the loop in place
    // forever.
    ASSERT_GE(length, 8u);
    ASSERT_LE(at + length, icns.size());
    auto size = png_size(icns.substr(at + 8, length - 8));
    ASSERT_TRUE(size.has_value()) << icns.substr(at, 4);
    EXPECT_EQ(size->first, size->second);
    sizes[icns.substr(at, 4)] = size->first;
    at += length;
  }
  // The types of the family and the sizes they stand for.
  EXPECT_EQ(sizes, (std::map<std::string, unsigned>{{"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128},
                                                     {"ic08", 256}, {"ic09", 512}, {"ic11", 32}, {"ic12", 64},
                                                     {"ic13", 256}, {"ic14", 512}}));
}

TEST(IconFiles, TheWindowIconIsThePictureOfTheIconFiles) {
  auto picture = decode_png(read_file(kIcons / "32x32.png"));
  ASSERT_TRUE(picture.has_value());
  const shell::ApplicationContext context = shell::build_app_context(embedded::builtin_assets());
  ASSERT_NE(context.default_icon.pixels, nullptr);
  EXPECT_EQ(context.default_icon.width, 32u);
  EXPECT_EQ(context.default_icon.height, 32u);
  // Must stop the test on a mismatch, since memcmp reads this many bytes from both buffers.
  ASSERT_EQ(picture->pixels.size(), context.default_icon.pixels->size());
  EXPECT_EQ(std::memcmp(picture->pixels.data(), context.default_icon.pixels->data(), picture->pixels.size()), 0);
  // Not an empty picture: most of the tile is opaque.
  size_t opaque = 0;
  // Alpha is the fourth byte of each pixel; more than 512 of the 1024 must be 255.
  for (size_t i = 3; i < picture->pixels.size(); i += 4) opaque += picture->pixels[i] == 255;
  EXPECT_GT(opaque, 32u * 32u / 2);
}

}  // namespace
}  // namespace vestrano::install_test
