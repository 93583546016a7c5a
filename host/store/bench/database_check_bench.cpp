// The start-up check of the stored database beside its first step alone (stepping to the row on
// the file read as immutable), on files of the store's own layout holding documents of 1, 3 and
// 10 MB (about 1,000, 3,000 and 10,000 invoices): what SQLite's page check and the rest add.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_runs.hpp"
#include "store/database_check.hpp"
#include "store/state_db.hpp"

namespace quorix_telu {
namespace {

class StoredDocumentFile {
 public:
  explicit StoredDocumentFile(std::size_t bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-telu-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    path_ = dir_ / "pelmacori.db";
    std::string text = "{\"invoices\":[";
    while (text.size() + 64 < bytes) text += "{\"id\":\"inv-0000\",\"total\":1234.56,\"clientName\":\"Client\"},";
    text += "{}]}";
    if (!init_state_db(path_).ok()) std::abort();
    auto db = open_state_db(path_);
    if (!db || !upsert_state_row(db.value().get(), text, "1").ok()) std::abort();
  }  // the last connection closed: the log is in the file and gone
  ~StoredDocumentFile() { std::filesystem::remove_all(dir_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

void BM_StartUpCheck(benchmark::State& state) {
  const StoredDocumentFile file(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    if (!check_state_db_readable(file.path()).ok()) state.SkipWithError("check failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_RowStepAlone(benchmark::State& state) {
  const StoredDocumentFile file(static_cast<std::size_t>(state.range(0)));
  const std::string uri = "file:" + file.path().string() + "?immutable=1";
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sqlite3_prepare_v3(db, kReadStateRowSql.data(), static_cast<int>(kReadStateRowSql.size()), 0, &statement, nullptr);
    if (sqlite3_step(statement) != SQLITE_ROW) state.SkipWithError("no row");
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void document_sizes(benchmark::internal::Benchmark* b) {
  b->Apply(bench::three_runs)
      ->Arg(1000 * 1000)
      ->Arg(3 * 1000 * 1000)
      ->Arg(10 * 1000 * 1000)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

BENCHMARK(BM_StartUpCheck)->Apply(document_sizes);
BENCHMARK(BM_RowStepAlone)->Apply(document_sizes);

}  // namespace
}  // namespace quorix_telu

BENCHMARK_MAIN();
