// One desktop save and load of the document through the store (a connection per operation),
// beside a bare SQLite upsert of the same text on a connection and statement kept open.
// Every iteration writes a changed text: SQLite writes nothing for a row that stays the same.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_runs.hpp"
#include "store/app_state_store.hpp"
#include "store/state_db.hpp"

namespace quorix_telu {
namespace {

std::string document_of_size(std::size_t bytes) {
  std::string text = "{\"version\":1,\"invoices\":[";
  while (text.size() + 64 < bytes) text += "{\"id\":\"inv-0000\",\"total\":1234.56,\"clientName\":\"Client\"},";
  text += "{}]";
  text += std::string(bytes - text.size() - 1, ' ');
  text += "}";
  return text;
}

// Changes a few bytes near the start of the text, so each write differs from the last.
void change(std::string& text, std::int64_t iteration) {
  const std::string stamp = std::to_string(1000000000 + iteration % 1000000000);
  text.replace(text.find("inv-0000") + 4, 4, stamp.substr(stamp.size() - 4));
  text.replace(text.size() - 12, stamp.size(), stamp);
}

struct BenchDb {
  BenchDb() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-telu-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    path = dir / "pelmacori.db";
    if (!init_state_db(path).ok()) std::abort();
  }
  ~BenchDb() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::filesystem::path path;
};

void BM_StoreWriteThenRead(benchmark::State& state) {
  BenchDb db;
  AppStateStore store = AppStateStore::create();
  if (!set_state_db_path(store, db.path).ok()) std::abort();
  LanServerState lan = LanServerState::create(make_broadcast_channel<std::string>(kLanEventCapacity).first);
  std::string text = document_of_size(static_cast<std::size_t>(state.range(0)));
  std::int64_t iteration = 0;
  std::string revision(kNoDocumentRevision);  // the desktop writes only over what it read
  for (auto _ : state) {
    state.PauseTiming();
    change(text, ++iteration);
    state.ResumeTiming();
    auto written = write_persisted_app_state(text, store, lan, revision);
    if (!written.ok() || !written.value().written) state.SkipWithError("write failed");
    else revision = written.value().revision;
    auto read = read_persisted_app_state(store);
    if (!read.ok() || !read.value().text || read.value().text->size() != text.size()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

void BM_BareSqliteUpsert(benchmark::State& state) {
  BenchDb db;
  sqlite3* raw = nullptr;
  if (sqlite3_open(db.path.c_str(), &raw) != SQLITE_OK) std::abort();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(raw, kUpsertStateRowSql.data(), static_cast<int>(kUpsertStateRowSql.size()), &statement,
                         nullptr) != SQLITE_OK)
    std::abort();
  std::string text = document_of_size(static_cast<std::size_t>(state.range(0)));
  std::int64_t iteration = 0;
  for (auto _ : state) {
    state.PauseTiming();
    change(text, ++iteration);
    state.ResumeTiming();
    sqlite3_bind_text64(statement, 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_text(statement, 2, "1735689600", -1, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_DONE) state.SkipWithError("upsert failed");
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_close(raw);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_StoreWriteThenRead)->Apply(bench::three_runs)->Arg(100 * 1000)->Arg(1024 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareSqliteUpsert)->Apply(bench::three_runs)->Arg(100 * 1000)->Arg(1024 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quorix_telu

BENCHMARK_MAIN();
