/*
 * Sets up the heap, then runs the app; --automation is the only accepted argument, and any other
 * prints a message and exits with status 2.
 */
#include <cstdio>
#include <cstring>

#include "shell/gtk/heap_release.hpp"
#include "shell/gtk/run_app.hpp"

int main(int argc, char** argv) {
  // Called first, before arguments are read or the app starts.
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
