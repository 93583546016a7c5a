// A phone's write seen by 200 open event streams: the time from sending the PUT (a small
// document and a 2 MiB one, each write an edit that changes the text's length, as a real edit
// does) until the last stream has its notice, through the real server on 127.0.0.1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench_runs.hpp"
#include "lan/bench/sample_document.hpp"
#include "lan/tests/data_api_fixture.hpp"

namespace quorix_telu::testing {
namespace {

// A write from the revision `read` (its ETag), as the phone chains its writes.
std::string put_request(const std::string& body, const std::string& read) {
  return "PUT /api/lan/state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Authorization: Bearer " +
         kTestToken + "\r\nIf-Match: " + read + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

void BM_PutReachesEveryStream(benchmark::State& bench) {
  constexpr std::size_t streams = 200;
  const bool large = bench.range(0) != 0;
  // All 200 streams come from one loopback address: lift the per-address share for them.
  DataServerOptions options;
  options.http.max_connections_per_address = options.http.max_connections;
  DataServer server(options);
  std::string document =
      large ? bench::sample_document() : R"({"version":1,"settings":{"businessName":"Quorix Telu"}})";
  Connection phone(server.port);
  std::vector<std::unique_ptr<Connection>> clients;
  std::vector<std::size_t> seen(streams, 0);
  for (std::size_t i = 0; i < streams; ++i) {
    clients.push_back(std::make_unique<Connection>(server.port));
    clients.back()->send("GET /api/lan/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kTestToken +
                         "\r\n\r\n");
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
  unsigned change = 0;
  std::string read = "\"none\"";
  for (auto _ : bench) {
    bench::vary_document(document, ++change);
    const std::string request = put_request(document, read);
    auto start = std::chrono::steady_clock::now();
    if (!phone.send(request)) {
      bench.SkipWithError("the PUT was not sent");
      return;
    }
    ++expected;
    if (!wait_all(expected)) {
      bench.SkipWithError("a stream missed the notice");
      return;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, seconds);
    bench.SetIterationTime(seconds);
    const auto reply = phone.read_reply(std::chrono::seconds(30));
    if (!reply || reply->status != 200) {
      bench.SkipWithError("the PUT was not answered");
      return;
    }
    read = reply->header("etag").value_or("");
  }
  bench.counters["worst_ms"] = worst * 1000;
  bench.SetLabel(bench::kRealEditLabel);
  bench.counters["document_bytes"] = static_cast<double>(document.size());
}
// Argument: 0 for a small document, 1 for the 2 MiB one.
BENCHMARK(BM_PutReachesEveryStream)
    ->Arg(0)
    ->Arg(1)
    ->Apply(bench::three_runs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace
}  // namespace quorix_telu::testing

BENCHMARK_MAIN();
