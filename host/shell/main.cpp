#include <malloc.h>

#include <cstdio>
#include <cstring>

#include "shell/gtk/run_app.hpp"

namespace {

// A save hands the command thread the whole document, several MiB, and the store copies it
// again. With glibc's defaults each such buffer is a fresh mapping whose every page faults in on
// first touch and goes back to the system when freed: about half of a save's time. Served from
// the heap (up to 32 MiB each, with at most 16 MiB of free heap kept), the next save reuses those
// pages.
void keep_document_buffers() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  keep_document_buffers();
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
