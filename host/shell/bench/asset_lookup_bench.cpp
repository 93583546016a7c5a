// Serving a request of the application's origin: lookup, decompression, policy.
#include <benchmark/benchmark.h>

#include "shell/assets/app_origin.hpp"

namespace {

void BM_LookupBundle(benchmark::State& state) {
  const auto& table = quorix_telu::embedded_assets();
  const quorix_telu::EmbeddedFile* bundle = nullptr;
  // Keeps the last slot whose key ends in ".js", in slot order.
  for (const auto& slot : table.slots) {
    if (slot.key.ends_with(".js")) bundle = &slot;
  }
  const std::string key(bundle->key);
  // Times only the hash and the single key comparison.
  for (auto _ : state) benchmark::DoNotOptimize(quorix_telu::find_asset(table, key));
}
BENCHMARK(BM_LookupBundle);

void BM_ServePath(benchmark::State& state, const char* path) {
  const auto& table = quorix_telu::embedded_assets();
  std::string request = path;
  // "bundle" is a marker, replaced by the key of the last ".js" slot. That run measures
  // decompression of a script file, which gets no policy.
  if (request == "bundle") {
    for (const auto& slot : table.slots) {
      if (slot.key.ends_with(".js")) request = std::string(slot.key);
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(quorix_telu::serve_app_path(table, request));
}
BENCHMARK_CAPTURE(BM_ServePath, page, "/");
// This route misses three keys before falling back to "/index.html".
BENCHMARK_CAPTURE(BM_ServePath, client_route, "/invoices/inv-1/edit");
BENCHMARK_CAPTURE(BM_ServePath, bundle, "bundle")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
