/*
 * Keeps the main thread's id in an atomic that any thread may read, and queues work as one-shot
 * idle sources on the default context.
 */
#include "shell/gtk/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace quorix_telu {
namespace {

// A default id equals no thread's, so on_main_thread is false everywhere until mark_main_thread
// runs.
std::atomic<std::thread::id> main_thread_id{};

}  // namespace

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id.load(); }

void post_to_main_thread(std::function<void()> work) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Runs the work once; GLib then calls the destroy notify, which deletes the heap copy.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace quorix_telu
