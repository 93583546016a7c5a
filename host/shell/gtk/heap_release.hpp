#pragma once
// The stored document passes through the window on its way to and from the page: the row's text,
// the reply, the body of a write. Once freed, glibc keeps that memory for reuse, several times the
// document's size, for the whole session. After a large reply or body it is given back.

#include <cstddef>

namespace quorix_telu {

// Replies (and bodies) at least this long carry the document; a small business's is under 1 MB.
inline constexpr std::size_t kLargeReplyBytes = 256 * 1024;

// On the main thread: gives the heap's free memory back to the system a moment from now, once
// the page has taken the reply. Calls before then share that one release.
void release_free_heap_soon();

}  // namespace quorix_telu
