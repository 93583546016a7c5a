#pragma once
// Whether the machine has a GPU the web view could draw with: without one, software GL only
// costs memory.

namespace quorix_telu {

bool has_gpu_render_node();

}  // namespace quorix_telu
