// PUT of a 2 MiB document, from request to stored row (the reply is sent after the upsert),
// beside a bare sqlite3 upsert of the same text on a connection of its own, beside the
// parse, sorted write and upsert that a PUT has to do whatever the HTTP layer, and beside the
// same text made by way of a tree of values. Every iteration writes a changed text.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_runs.hpp"
#include "lan/bench/sample_document.hpp"
#include "lan/json_reader.hpp"
#include "lan/json_writer.hpp"
#include "lan/sorted_json_text.hpp"
#include "lan/tests/data_api_fixture.hpp"

namespace quorix_telu::testing {
namespace {

std::string& document() {
  static std::string text = bench::sample_document();
  return text;
}

// The document with its next change, outside the timed part of the iteration.
const std::string& next_document(benchmark::State& bench) {
  static unsigned n = 0;
  bench.PauseTiming();
  bench::vary_document(document(), ++n);
  bench.ResumeTiming();
  return document();
}

void BM_PutState2MiB(benchmark::State& bench) {
  DataServer server;
  Connection conn(server.port);
  const std::string head = "PUT /api/lan/state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                           "Authorization: Bearer " + kTestToken + "\r\nContent-Length: " +
                           std::to_string(document().size()) + "\r\n\r\n";
  std::string request = head + document();
  for (auto _ : bench) {
    bench.PauseTiming();
    bench::vary_document(request, static_cast<unsigned>(bench.iterations()) + 1);
    bench.ResumeTiming();
    conn.send(request);
    bool done = conn.read_until([](const std::string& data) { return data.find("\"saved\":true}") != std::string::npos; },
                                std::chrono::seconds(30));
    if (!done) {
      bench.SkipWithError("no reply");
      return;
    }
    conn.buffer().clear();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * document().size()));
}
BENCHMARK(BM_PutState2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSqliteUpsert2MiB(benchmark::State& bench) {
  DataServer server;  // only for its fresh database
  const std::string sql(kUpsertStateRowSql);
  for (auto _ : bench) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(server.db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    const std::string& text = next_document(bench);
    sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "1700000000", -1, SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE) bench.SkipWithError("upsert failed");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * document().size()));
}
BENCHMARK(BM_BareSqliteUpsert2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The work a PUT cannot avoid, without HTTP: read the body and write it compact and sorted
// (as the PUT route does, without a tree of values), then upsert the text through the
// store's own calls.
void BM_ParseWriteUpsert2MiB(benchmark::State& bench) {
  DataServer server;  // only for its fresh database
  for (auto _ : bench) {
    auto read = read_json_as_sorted_text(next_document(bench));
    if (!read.ok) return bench.SkipWithError("parse failed");
    auto db = open_state_db(server.db_path);
    if (!db || !upsert_state_row(db.value().get(), read.text, "1700000000")) return bench.SkipWithError("upsert failed");
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * document().size()));
}
BENCHMARK(BM_ParseWriteUpsert2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison, the same text by way of a tree of values (read, write, free), as a GET
// still makes it when the stored text changed.
void BM_TreeParseWrite2MiB(benchmark::State& bench) {
  for (auto _ : bench) {
    auto read = read_json_value(next_document(bench));
    if (!read.ok) return bench.SkipWithError("parse failed");
    benchmark::DoNotOptimize(write_json(read.value));
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * document().size()));
}
BENCHMARK(BM_TreeParseWrite2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorix_telu::testing

BENCHMARK_MAIN();
