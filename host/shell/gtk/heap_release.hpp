#pragma once
// The stored document passes through the window on its way to the page: the row's text, the
// reply, the script message's copies. Once freed, glibc keeps that memory for reuse, several
// times the document's size, for the whole session. After a large reply it is given back.

#include <cstddef>

namespace quorix_telu {

// Replies at least this long carry the document.
inline constexpr std::size_t kLargeReplyBytes = 1024 * 1024;

// On the main thread: gives the heap's free memory back to the system a moment from now, once
// the page has taken the reply. Calls before then share that one release.
void release_free_heap_soon();

}  // namespace quorix_telu
