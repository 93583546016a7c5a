// One desktop save (and a save then load) of the document through the store, beside a bare
// SQLite upsert of the same text on a connection and statement kept open, on a file of the
// store's own layout. Every write changes the text's length, as a real edit does: SQLite then
// rewrites every page of the row, where a change of a few bytes in place rewrites only the
// pages whose bytes differ.
//
// Beside them, the business documents of `make bench` (3,000 and 10,000 invoices; see
// bench_documents.hpp), each figure labelled with the document's size, so growth shows.
//
// With --document=FILE --database=FILE it runs only the bare upsert, of that document's text
// changed the same way, on that database file (the window's save benchmark compares with it).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench_documents.hpp"
#include "bench_runs.hpp"
#include "store/app_state_store.hpp"
#include "store/state_db.hpp"

namespace quorix_telu {
namespace {

constexpr std::string_view kNameKey = "\"businessName\":\"";

std::string document_of_size(std::size_t bytes) {
  std::string text = "{\"version\":1,\"settings\":{\"businessName\":\"Atelier\"},\"invoices\":[";
  while (text.size() + 64 < bytes) text += "{\"id\":\"inv-0000\",\"total\":1234.56,\"clientName\":\"Client\"},";
  text += "{}]";
  text += std::string(bytes - text.size() - 1, ' ');
  text += "}";
  return text;
}

// A new business name near the start of the text, of another length each time: what follows
// it moves, as after any edit that changes the text's length.
class RealEdit {
 public:
  explicit RealEdit(std::string text) : text_(std::move(text)) {
    const std::size_t key = text_.find(kNameKey);
    if (key == std::string::npos) std::abort();
    start_ = key + kNameKey.size();
  }
  const std::string& next() {
    const std::size_t end = text_.find('"', start_);
    ++edits_;
    text_.replace(start_, end - start_, "Atelier " + std::to_string(edits_) + std::string(edits_ % 7, '*'));
    return text_;
  }

 private:
  std::string text_;
  std::size_t start_ = 0;
  std::uint64_t edits_ = 0;
};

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

// The desktop's checked write: it replaces only the revision it last wrote.
class DesktopWriter {
 public:
  explicit DesktopWriter(const std::filesystem::path& path) : store_(AppStateStore::create()) {
    if (!set_state_db_path(store_, path).ok()) std::abort();
  }
  bool write(const std::string& text) {
    auto written = write_persisted_app_state(text, store_, revision_);
    if (!written.ok() || !written.value().written) return false;
    revision_ = written.value().revision;
    return true;
  }
  const AppStateStore& store() const { return store_; }

 private:
  AppStateStore store_;
  std::string revision_{kNoDocumentRevision};
};

void store_writes(benchmark::State& state, std::string document) {
  BenchDb db;
  DesktopWriter writer(db.path);
  RealEdit edit(std::move(document));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& text = edit.next();
    state.ResumeTiming();
    if (!writer.write(text)) state.SkipWithError("write failed");
  }
}

void BM_StoreWrite(benchmark::State& state) {
  store_writes(state, document_of_size(static_cast<std::size_t>(state.range(0))));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void store_writes_then_reads(benchmark::State& state, std::string document) {
  BenchDb db;
  DesktopWriter writer(db.path);
  RealEdit edit(std::move(document));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& text = edit.next();
    state.ResumeTiming();
    if (!writer.write(text)) state.SkipWithError("write failed");
    auto read = read_persisted_app_state(writer.store());
    if (!read.ok() || !read.value().text || read.value().text->size() != text.size())
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
}

void BM_StoreWriteThenRead(benchmark::State& state) {
  store_writes_then_reads(state, document_of_size(static_cast<std::size_t>(state.range(0))));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

// SQLite alone: one connection (each commit synced, as the store's are) and one statement.
void bare_upserts(benchmark::State& state, const std::filesystem::path& path, std::string text) {
  sqlite3* raw = nullptr;
  if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) std::abort();
  if (sqlite3_exec(raw, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(raw, kUpsertStateRowSql.data(), static_cast<int>(kUpsertStateRowSql.size()), &statement,
                         nullptr) != SQLITE_OK)
    std::abort();
  RealEdit edit(std::move(text));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& changed = edit.next();
    state.ResumeTiming();
    sqlite3_bind_text64(statement, 1, changed.data(), changed.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_text(statement, 2, "1735689600", -1, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_DONE) state.SkipWithError("upsert failed");
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_close(raw);
}

void BM_BareSqliteUpsert(benchmark::State& state) {
  BenchDb db;
  bare_upserts(state, db.path, document_of_size(static_cast<std::size_t>(state.range(0))));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// SQLite alone on a connection kept open, as bare_upserts, one write at a time.
class BareUpserter {
 public:
  explicit BareUpserter(const std::filesystem::path& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) std::abort();
    if (sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    if (sqlite3_prepare_v2(db_, kUpsertStateRowSql.data(), static_cast<int>(kUpsertStateRowSql.size()), &statement_,
                           nullptr) != SQLITE_OK)
      std::abort();
  }
  ~BareUpserter() {
    sqlite3_finalize(statement_);
    sqlite3_close(db_);
  }
  BareUpserter(const BareUpserter&) = delete;
  BareUpserter& operator=(const BareUpserter&) = delete;

  bool write(const std::string& text) {
    sqlite3_bind_text64(statement_, 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_text(statement_, 2, "1735689600", -1, SQLITE_STATIC);
    const bool done = sqlite3_step(statement_) == SQLITE_DONE;
    sqlite3_reset(statement_);
    return done;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

// The desktop's save from the revision it last wrote, and the bare upsert of the same text on a
// kept connection to a file of the same layout, one after the other in every iteration, so both
// see the same minutes of the machine. The time is the save's; beside it the bare upsert's
// (bare_ms) and the ratio of the two sums (goal at most 2), with the load average and the size.
void checked_saves_beside_bare(benchmark::State& state, std::string document) {
  BenchDb saved;
  BenchDb bare;
  DesktopWriter writer(saved.path);
  BareUpserter upserter(bare.path);
  RealEdit edit(std::move(document));
  using Clock = std::chrono::steady_clock;
  Clock::duration save_time{};
  Clock::duration bare_time{};
  std::size_t bytes = 0;
  if (!writer.write(edit.next())) return state.SkipWithError("write failed");  // a revision to save from
  for (auto _ : state) {
    const std::string& text = edit.next();
    bytes = text.size();
    const auto start = Clock::now();
    if (!writer.write(text)) return state.SkipWithError("write failed");
    const auto saved_at = Clock::now();
    if (!upserter.write(text)) return state.SkipWithError("upsert failed");
    const auto end = Clock::now();
    save_time += saved_at - start;
    bare_time += end - saved_at;
    state.SetIterationTime(std::chrono::duration<double>(saved_at - start).count());
  }
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["bare_ms"] = ms(bare_time);
  state.counters["ratio"] = ms(save_time) / ms(bare_time);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["load"] = bench::load_average();
  state.SetLabel("save from its base revision beside a bare upsert, kept connections");
}

void BM_SaveBesideBareUpsert(benchmark::State& state) {
  checked_saves_beside_bare(state, document_of_size(static_cast<std::size_t>(state.range(0))));
}

// Three runs at each document size: 100 KB, 1 MiB and 2 MiB.
void document_sizes(benchmark::internal::Benchmark* b) {
  b->Apply(bench::three_runs)
      ->Arg(100 * 1000)
      ->Arg(1024 * 1024)
      ->Arg(2 * 1024 * 1024)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
}

BENCHMARK(BM_SaveBesideBareUpsert)
    ->Apply(bench::three_runs)
    ->Arg(1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_StoreWrite)->Apply(document_sizes);
BENCHMARK(BM_StoreWriteThenRead)->Apply(document_sizes);
BENCHMARK(BM_BareSqliteUpsert)->Apply(document_sizes);

// The same three on each business document: BM_StoreWrite/3000 invoices and so on.
void register_business_documents() {
  for (const auto& document : bench::business_documents()) {
    const std::string text = document.text;
    const std::string label = bench::size_label(document);
    const auto each = [&](const char* name, void (*run)(benchmark::State&, std::string)) {
      benchmark::RegisterBenchmark((std::string(name) + "/" + document.name).c_str(),
                                   [run, text, label](benchmark::State& state) {
                                     run(state, text);
                                     state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
                                     state.SetLabel(label);
                                   })
          ->Apply(bench::three_runs)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    };
    benchmark::RegisterBenchmark(("BM_SaveBesideBareUpsert/" + document.name).c_str(),
                                 [text](benchmark::State& state) { checked_saves_beside_bare(state, text); })
        ->Apply(bench::three_runs)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    each("BM_StoreWrite", store_writes);
    each("BM_StoreWriteThenRead", store_writes_then_reads);
    each("BM_BareSqliteUpsert", [](benchmark::State& state, std::string body) {
      BenchDb db;
      bare_upserts(state, db.path, std::move(body));
    });
  }
}

// The value of `--name=value` among the arguments, taken out of them; empty when absent.
std::string take_option(std::vector<char*>& args, std::string_view name) {
  const std::string prefix = "--" + std::string(name) + "=";
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (std::string_view(*it).starts_with(prefix)) {
      std::string value(*it + prefix.size());
      args.erase(it);
      return value;
    }
  }
  return {};
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "store_bench: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace
}  // namespace quorix_telu

int main(int argc, char** argv) {
  using namespace quorix_telu;
  std::vector<char*> args(argv, argv + argc);
  const std::string document = take_option(args, "document");
  const std::string database = take_option(args, "database");
  if (!document.empty() && !database.empty()) {
    benchmark::ClearRegisteredBenchmarks();
    const std::string text = file_text(document);
    benchmark::RegisterBenchmark("BM_BareSqliteUpsertOf/document",
                                 [text, database](benchmark::State& state) {
                                   bare_upserts(state, database, text);
                                   state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
                                 })
        ->Apply(bench::three_runs)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  } else {
    register_business_documents();
  }
  benchmark::AddCustomContext("writes", "each changes the text's length, as a real edit does");
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
