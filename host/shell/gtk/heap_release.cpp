#include "shell/gtk/heap_release.hpp"

#include <glib.h>
#include <malloc.h>

namespace quorix_telu {
namespace {

// Long enough for the web view to have copied the reply across and freed its own buffers.
constexpr guint kReleaseDelayMs = 1000;

bool release_pending = false;

gboolean release_free_heap(gpointer) {
  release_pending = false;
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  return G_SOURCE_REMOVE;
}

}  // namespace

void release_free_heap_soon() {
  if (release_pending) return;
  release_pending = true;
  g_timeout_add(kReleaseDelayMs, release_free_heap, nullptr);
}

}  // namespace quorix_telu
