#include "shell/gtk/heap_release.hpp"

#include <glib.h>
#include <malloc.h>

#include <cstdlib>
#include <system_error>
#include <thread>

namespace quorix_telu {
namespace {

// A save hands the command thread the whole document, several MiB, and the store copies it
// again. With glibc's defaults each such buffer is a fresh mapping whose every page faults in on
// first touch and goes back to the system when freed: about half of a save's time.
constexpr int kDocumentBufferBytes = 32 * 1024 * 1024;
constexpr int kKeptFreeHeapBytes = 16 * 1024 * 1024;

// Long enough for the web view to have copied the reply across and freed its own buffers.
constexpr guint kReleaseDelayMs = 1000;

bool release_pending = false;

// On a thread of its own: giving back a document's worth of pages takes milliseconds of system
// calls, which would hold the window. The thread locks each of the heap's arenas only while it
// trims that one; the document's buffers live in the command thread's arena.
gboolean release_free_heap(gpointer) {
  release_pending = false;
#ifdef __GLIBC__
  try {
    std::thread([] { malloc_trim(0); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the memory goes back at a later release.
  }
#endif
  return G_SOURCE_REMOVE;
}

// Freeing a chunk of at least 64 KiB makes glibc trim the top of the heap it came from, down to
// the trim threshold.
constexpr std::size_t kTrimmingFreeBytes = 128 * 1024;

}  // namespace

void release_thread_heap() {
#ifdef __GLIBC__
  // A thread's own heap (arena) is trimmed only when one of its chunks is freed, and only above
  // the trim threshold: free one, for a moment keeping nothing. Other threads see the threshold
  // lowered meanwhile, which only gives memory back sooner.
  mallopt(M_TRIM_THRESHOLD, 0);
  void* volatile trimming = std::malloc(kTrimmingFreeBytes);
  std::free(trimming);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
  malloc_trim(0);
#endif
}

void keep_document_buffers_in_heap() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, kDocumentBufferBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
#endif
}

void delete_text(std::string* text) {
  if (text->size() >= kLargeReplyBytes) {
    try {
      std::thread([text] { delete text; }).detach();
      return;
    } catch (const std::system_error&) {
      // No thread to spare: deleted here.
    }
  }
  delete text;
}

void release_free_heap_soon() {
  if (release_pending) return;
  release_pending = true;
  g_timeout_add(kReleaseDelayMs, release_free_heap, nullptr);
}

}  // namespace quorix_telu
