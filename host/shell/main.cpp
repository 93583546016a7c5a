#include <cstdio>
#include <cstring>

#include "shell/gtk/heap_release.hpp"
#include "shell/gtk/run_app.hpp"
#include "shell/gtk/webkit_heap.hpp"

namespace {

void before_libraries(int, char** argv, char** envp) { quorix_telu::restart_with_system_heap_for_webkit(argv, envp); }

}  // namespace

// The program's pre-initialisers run before any library's start-up code.
[[gnu::used, gnu::section(".preinit_array")]] constexpr void (*kBeforeLibraries)(int, char**,
                                                                                 char**) = before_libraries;

int main(int argc, char** argv) {
  quorix_telu::keep_webkit_heap_switch_to_this_process();
  quorix_telu::keep_document_buffers_in_heap();
  quorix_telu::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      options.automation = true;
    } else {
      std::fprintf(stderr, "quorix-telu: unknown option %s (only --automation is known)\n", argv[i]);
      return 2;
    }
  }
  return quorix_telu::run_app(options);
}
