// Loaded with LD_PRELOAD into the window by the thread test: counts the releases of WebKit's
// script-message replies and of JavaScriptCore contexts by the thread that makes them (the
// process's main thread or another one) and writes the counts to $QT_RELEASE_COUNTS.<pid> when
// the process ends. A thread other than the main one that has just handed work to the main
// loop pauses a moment: the main thread then runs that work first, as on a busy machine, and
// a reference the other thread still holds is released last, there, where it shows.
#include <dlfcn.h>
#include <glib-object.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<long> replies_on_main{0};
std::atomic<long> replies_elsewhere{0};
std::atomic<long> contexts_on_main{0};
std::atomic<long> contexts_elsewhere{0};

bool on_main_thread() { return syscall(SYS_gettid) == getpid(); }

template <class Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void pause_after_handing_over(GMainContext* context) {
  if (!on_main_thread() && (context == nullptr || context == g_main_context_default())) g_usleep(2000);
}

bool is_script_context(gpointer object) {
  static std::atomic<GType> type{0};
  GType known = type.load();
  if (known == 0) {
    known = g_type_from_name("JSCContext");
    type.store(known);
  }
  return known != 0 && object && G_TYPE_CHECK_INSTANCE_TYPE(object, known);
}

__attribute__((destructor)) void write_counts() {
  const char* base = std::getenv("QT_RELEASE_COUNTS");
  if (!base || replies_on_main + replies_elsewhere == 0) return;  // not the window's process
  const std::string path = std::string(base) + "." + std::to_string(getpid());
  if (FILE* out = std::fopen(path.c_str(), "w")) {
    std::fprintf(out, "{\"replies\":{\"main\":%ld,\"other\":%ld},\"contexts\":{\"main\":%ld,\"other\":%ld}}\n",
                 replies_on_main.load(), replies_elsewhere.load(), contexts_on_main.load(), contexts_elsewhere.load());
    std::fclose(out);
  }
}

}  // namespace

extern "C" {

void webkit_script_message_reply_unref(void* reply) {
  static const auto next = next_definition<void (*)(void*)>("webkit_script_message_reply_unref");
  (on_main_thread() ? replies_on_main : replies_elsewhere)++;
  next(reply);
}

void g_object_unref(gpointer object) {
  static const auto next = next_definition<void (*)(gpointer)>("g_object_unref");
  if (is_script_context(object)) (on_main_thread() ? contexts_on_main : contexts_elsewhere)++;
  next(object);
}

guint g_source_attach(GSource* source, GMainContext* context) {
  static const auto next = next_definition<guint (*)(GSource*, GMainContext*)>("g_source_attach");
  const guint id = next(source, context);
  pause_after_handing_over(context);
  return id;
}

void g_main_context_invoke_full(GMainContext* context, gint priority, GSourceFunc function, gpointer data,
                                GDestroyNotify notify) {
  static const auto next = next_definition<void (*)(GMainContext*, gint, GSourceFunc, gpointer, GDestroyNotify)>(
      "g_main_context_invoke_full");
  next(context, priority, function, data, notify);
  pause_after_handing_over(context);
}

}  // extern "C"
