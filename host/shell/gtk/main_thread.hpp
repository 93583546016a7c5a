#pragma once
// The window's main thread: the only thread that may create, use or release WebKit and
// JavaScriptCore objects. Other threads hand such work over with post_to_main_thread.

#include <functional>

namespace quorix_telu {

// Remembers the calling thread as the main thread; called once, before any other thread
// can post work.
void mark_main_thread();

bool on_main_thread();

// Queues work for the main thread's loop, from any thread. Never runs it on the calling
// thread: GLib's own g_main_context_invoke does so whenever the loop is not iterating (before
// it starts, after it ends). Work queued once the loop has ended never runs, and what it holds
// is never released: the process is ending.
void post_to_main_thread(std::function<void()> work);

}  // namespace quorix_telu
