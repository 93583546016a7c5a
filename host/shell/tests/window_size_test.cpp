/*
 * Checks how fit_to_work_area sizes the main window from the default configuration against the
 * screen's work area, less the window frame.
 */
#include "shell/gtk/window_size.hpp"

#include <gtest/gtest.h>

#include "shell/gtk/app_context.hpp"

namespace quorix_telu {
namespace {

TEST(WindowSize, OpensWithinTheWorkAreaAndItsMinimumFitsALaptopWithAPanel) {
  const WindowConfig config;
  const WindowSize wanted{config.width, config.height};
  const WindowSize smallest{config.min_width, config.min_height};
  // The expectations assume a wanted size of 1440x920 and a minimum of 1120x640. Under 1366x741
  // with a 37-pixel frame height, 741 - 37 = 704 caps the height. At 1024x600 the minimum itself
  // shrinks to 1024x570. An unknown 0x0 area keeps both sizes unchanged.
  const struct {
    const char* screen;
    WindowSize work_area;
    WindowSize frame;
    WindowSize initial;
    WindowSize minimum;
  } cases[] = {
      {"1920x1080 under a panel", {1920, 1053}, {0, 37}, {1440, 920}, {1120, 640}},
      {"1366x768 under a panel", {1366, 741}, {0, 37}, {1366, 704}, {1120, 640}},
      {"1366x768 under two panels and borders", {1366, 700}, {4, 40}, {1362, 660}, {1120, 640}},
      {"1280x720 under a panel", {1280, 693}, {0, 37}, {1280, 656}, {1120, 640}},
      {"1024x600", {1024, 600}, {0, 30}, {1024, 570}, {1024, 570}},
      {"not known", {0, 0}, {0, 37}, {1440, 920}, {1120, 640}},
  };
  for (const auto& c : cases) {
    const WindowSizes sizes = fit_to_work_area(wanted, smallest, c.work_area, c.frame);
    EXPECT_EQ(sizes.initial.width, c.initial.width) << c.screen;
    EXPECT_EQ(sizes.initial.height, c.initial.height) << c.screen;
    EXPECT_EQ(sizes.minimum.width, c.minimum.width) << c.screen;
    EXPECT_EQ(sizes.minimum.height, c.minimum.height) << c.screen;
  }
}

}  // namespace
}  // namespace quorix_telu
