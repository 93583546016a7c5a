#include "shell/gtk/gpu_probe.hpp"

#include <dirent.h>

#include <cstring>

namespace quorix_telu {

// Without a render node there is no GPU: software GL then costs memory and gains nothing.
bool has_gpu_render_node() {
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) found = true;
  }
  closedir(dir);
  return found;
}

}  // namespace quorix_telu
