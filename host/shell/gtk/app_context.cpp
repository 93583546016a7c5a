/*
 * Builds the shell's application context, which points at the embedded asset table and carries the
 * icon from draw_window_icon, either on the calling thread or on a separate pthread with an 8 MiB
 * stack. The threaded variant blocks until that thread ends, and any failure there writes to
 * stderr and exits with status 101, the same code fatal_error uses.
 */
#include "shell/gtk/app_context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace quorix_telu {

AppContext build_app_context(const AssetTable& assets) {
  AppContext context;
  context.assets = &assets;
  context.icon = draw_window_icon();
  return context;
}

void fatal_error(std::string_view message) {
  std::fprintf(stderr, "quorix-telu: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::exit(101);
}

AppContext build_app_context_on_own_thread(const AssetTable& assets) {
  struct Job {
    const AssetTable* assets;
    std::optional<AppContext> context;
  } job{&assets, std::nullopt};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8u * 1024u * 1024u);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* work = static_cast<Job*>(data);
        try {
          work->context = build_app_context(*work->assets);
        } catch (const std::exception&) {
          // A std::exception from the build leaves context empty, which the check after the join
          // reports.
          work->context.reset();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  // fatal_error never returns, so pthread_join is only reached for a thread that was actually
  // created.
  if (created != 0) fatal_error("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("quorix-telu: the application context failed during its creation\n", stderr);
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace quorix_telu
