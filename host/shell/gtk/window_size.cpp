/*
 * Clamps each wanted and smallest dimension on its own to the room that the work area leaves once
 * the frame is taken off.
 */
#include "shell/gtk/window_size.hpp"

#include <algorithm>

namespace quorix_telu {

WindowSizes fit_to_work_area(WindowSize wanted, WindowSize smallest, WindowSize work_area, WindowSize frame) {
  if (work_area.width <= 0 || work_area.height <= 0) return {wanted, smallest};
  // Kept at least 1, so a frame larger than the area never gives zero or negative sizes. With a
  // 1366 x 768 area, a 0 x 40 frame and 1600 x 900 wanted, the result is 1366 x 728.
  const int room_width = std::max(1, work_area.width - frame.width);
  const int room_height = std::max(1, work_area.height - frame.height);
  return {{std::min(wanted.width, room_width), std::min(wanted.height, room_height)},
          {std::min(smallest.width, room_width), std::min(smallest.height, room_height)}};
}

}  // namespace quorix_telu
