/*
 * Checks the window icon drawn in memory: a 256-pixel square of RGBA bytes, all opaque, sampled at
 * the edge, frame, inset and bar.
 */
#include "shell/gtk/window_icon.hpp"

#include <gtest/gtest.h>

namespace quorix_telu {
namespace {

TEST(WindowIcon, OpaqueTanSquareWithFramedCreamInset) {
  const IconImage icon = draw_window_icon();
  ASSERT_EQ(icon.size, 256);
  ASSERT_EQ(icon.rgba.size(), 256u * 256u * 4u);
  auto pixel = [&](int x, int y) {
    // Each row holds 256 four-byte pixels, so pixel(27, 128) starts at (128 * 256 + 27) * 4 =
    // 131180; red, green and blue pack as 0xRRGGBB.
    const std::uint8_t* p = &icon.rgba[(static_cast<std::size_t>(y) * 256 + x) * 4];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) ASSERT_EQ(icon.rgba[i], 0xff) << "fully opaque";
  EXPECT_EQ(pixel(0, 0), 0xc4a882);
  EXPECT_EQ(pixel(25, 128), 0xc4a882);
  EXPECT_EQ(pixel(27, 128), 0x1a1807);   // the frame
  EXPECT_EQ(pixel(40, 40), 0xfaf7f2);    // the cream square
  EXPECT_EQ(pixel(128, 197), 0x7a7060);  // the middle bar
}

}  // namespace
}  // namespace quorix_telu
