// Fan-out of one change notice to 200 open event streams: the time from the write until the
// last stream has it, through the real server on 127.0.0.1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "lan/tests/data_api_fixture.hpp"

namespace quorix_telu::testing {
namespace {

void BM_NoticeReachesEveryStream(benchmark::State& bench) {
  const auto streams = static_cast<std::size_t>(bench.range(0));
  DataServer server;
  std::vector<std::unique_ptr<Connection>> clients;
  std::vector<std::size_t> seen(streams, 0);
  for (std::size_t i = 0; i < streams; ++i) {
    clients.push_back(std::make_unique<Connection>(server.port));
    clients.back()->send("GET /api/lan/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                         kTestToken + "\r\n\r\n");
  }
  // Counts the messages each client has, looking only at bytes not yet looked at.
  auto update = [&](std::size_t i) {
    auto& data = clients[i]->buffer();
    for (auto at = data.find("event: state"); at != std::string::npos; at = data.find("event: state")) {
      ++seen[i];
      data.erase(0, at + 12);
    }
  };
  auto wait_all = [&](std::size_t messages) {
    std::vector<pollfd> fds;
    std::vector<std::size_t> who;
    for (;;) {
      fds.clear();
      who.clear();
      for (std::size_t i = 0; i < streams; ++i) {
        if (seen[i] < messages) {
          fds.push_back({clients[i]->fd(), POLLIN, 0});
          who.push_back(i);
        }
      }
      if (fds.empty()) return true;
      if (::poll(fds.data(), fds.size(), 10'000) <= 0) return false;
      for (std::size_t k = 0; k < fds.size(); ++k) {
        if (fds[k].revents == 0) continue;
        clients[who[k]]->read_some(std::chrono::milliseconds(0));
        update(who[k]);
      }
    }
  };
  if (!wait_all(1)) {
    bench.SkipWithError("greetings did not arrive");
    return;
  }
  std::size_t expected = 1;
  double worst = 0;
  for (auto _ : bench) {
    auto start = std::chrono::steady_clock::now();
    broadcast_state_changed(server.state, "desktop_save");
    ++expected;
    if (!wait_all(expected)) {
      bench.SkipWithError("a stream missed the notice");
      return;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, seconds);
    bench.SetIterationTime(seconds);
  }
  bench.counters["worst_ms"] = worst * 1000;
  bench.counters["streams"] = static_cast<double>(streams);
}
BENCHMARK(BM_NoticeReachesEveryStream)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace quorix_telu::testing

BENCHMARK_MAIN();
