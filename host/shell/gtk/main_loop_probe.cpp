/*
 * Logs main-loop stalls: a high-priority 1 ms GLib timer compares each wake with the one before
 * and writes any gap over kReportedMs to the named file, with the thread CPU time spent in it.
 */
#include "shell/gtk/main_loop_probe.hpp"

#include <glib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace quorix_telu {
namespace {

// Gaps shorter than this are the timer's own pace and a little scheduling noise.
constexpr double kReportedMs = 2.5;

double clock_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Probe {
  std::FILE* out = nullptr;
  double last_wall = 0;
  double last_cpu = 0;
};

gboolean tick(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  const double wall = clock_ms(CLOCK_MONOTONIC);
  const double cpu = clock_ms(CLOCK_THREAD_CPUTIME_ID);
  // For example, a previous wake at 100.0 and this one at 104.2 give a 4.2 ms gap, which is
  // written; a 1.1 ms gap is not.
  if (wall - probe->last_wall > kReportedMs) {
    std::fprintf(probe->out, "%.3f %.3f %.3f\n", wall, wall - probe->last_wall, cpu - probe->last_cpu);
    std::fflush(probe->out);
  }
  probe->last_wall = wall;
  probe->last_cpu = cpu;
  return G_SOURCE_CONTINUE;
}

}  // namespace

void start_main_loop_probe() {
  const char* path = std::getenv("QUORIX_TELU_MAIN_LOOP_PROBE");
  if (!path || *path != '/') return;
  std::FILE* out = std::fopen(path, "w");
  if (!out) return;
  // Seeded with the current readings, so the first gap is measured from the start rather than from
  // clock zero.
  auto* probe = new Probe{out, clock_ms(CLOCK_MONOTONIC), clock_ms(CLOCK_THREAD_CPUTIME_ID)};  // lives as the loop
  g_timeout_add_full(G_PRIORITY_HIGH, 1, tick, probe, nullptr);
}

}  // namespace quorix_telu
