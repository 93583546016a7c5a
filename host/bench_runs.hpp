#pragma once
// Every benchmark of the host runs three times and reports the minimum, median and maximum of
// the three, so a figure is never one lucky or unlucky run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace quorix_telu::bench {

// Use: BENCHMARK(BM_Something)->Apply(bench::three_runs)->...
inline void three_runs(benchmark::internal::Benchmark* b) {
  b->Repetitions(3)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
      ->DisplayAggregatesOnly(true);
}

// The load average over the last minute, printed beside a figure measured in those minutes.
inline double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

}  // namespace quorix_telu::bench
