#pragma once
// The stored document passes through the window on its way to and from the page: the row's text,
// the reply, the body of a write. The heap's one rule: document buffers come from the heap, which
// keeps up to 16 MiB free for the next call, until the page has taken a document-sized reply (or
// body); then all its free memory goes back to the system, so the window does not keep several
// times the document's size for the whole session. A thread that handles documents gives back
// its own heap's free top as well, once it is idle (see release_thread_heap).

#include <cstddef>
#include <string>

namespace quorix_telu {

// Replies (and bodies) at least this long carry the document; a small business's is under 1 MB.
inline constexpr std::size_t kLargeReplyBytes = 256 * 1024;

// At start, before any thread runs: document buffers up to 32 MiB come from the heap rather than
// fresh mappings, and up to 16 MiB of free heap is kept between calls.
void keep_document_buffers_in_heap();

// On the main thread: gives the heap's free memory back to the system a moment from now, once
// the page has taken the reply. Calls before then share that one release.
void release_free_heap_soon();

// On a thread other than the main one, once the buffers it made are freed: gives the free memory
// at the top of this thread's own heap back to the system, which malloc_trim() leaves in place.
void release_thread_heap();

// How long a command thread waits, idle after a call, before it releases its heap: past the main
// thread's release, so the page has taken the reply and its buffers are free.
inline constexpr int kThreadHeapReleaseDelayMs = 2000;

// Any thread: deletes the text, a document-sized one on a thread of its own (giving its pages
// back takes milliseconds, which would hold the window's main thread).
void delete_text(std::string* text);

}  // namespace quorix_telu
