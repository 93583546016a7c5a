// The phone's two costly requests on a 2 MiB document, through the real server on 127.0.0.1:
// - a PUT that changes the document, from request to reply (the reply is sent after the
//   upsert), beside a bare sqlite3 upsert of the same changing text on the same kind of file,
//   on a connection kept open with the store's pragmas (and once alternated with it, write by
//   write, so both see the same minutes of the machine);
// - the phone's first GET after a desktop save, sent when the change notice reaches it, from
//   request to reply, beside a bare sqlite3 read of the same row and a GET of a document that
//   did not change (the transport alone); and the phone's whole wait, from the save to the
//   document in hand (the notice's way included).
// Beside them, the parse, sorted write and upsert a PUT has to do whatever the HTTP layer, and
// the same text made by way of a tree of values. Every write changes the text's length, as a
// real edit does (see vary_document), and each result says so. The same requests on the
// business documents of `make bench` follow, each labelled with its size.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_documents.hpp"
#include "bench_runs.hpp"
#include "lan/bench/sample_document.hpp"
#include "lan/json/compact_sorted_json.hpp"
#include "lan/json/json_reader.hpp"
#include "lan/json/json_writer.hpp"
#include "lan/json/sorted_json_text.hpp"
#include "lan/tests/data_api_fixture.hpp"

namespace quorix_telu::testing {
namespace {

// The documents a benchmark writes, and their edits: the 2 MiB sample unless a business
// document is being measured. The desktop stores its own text; the phone sends the text it
// read, compact and sorted (web/companion/src/sorted-json.js).
struct Documents {
  std::string desktop;
  std::string phone;

  explicit Documents(std::string text) : desktop(std::move(text)), phone(write_json(nlohmann::json::parse(desktop))) {}
};
Documents* current = nullptr;

Documents& documents() {
  static Documents sample(bench::sample_document());
  return current ? *current : sample;
}

std::string& document() { return documents().desktop; }

// A text with its next edit.
const std::string& edited(std::string& text) {
  static unsigned n = 0;
  bench::vary_document(text, ++n);
  return text;
}
const std::string& edited_document() { return edited(documents().desktop); }

// The same, outside the timed part of the iteration.
const std::string& next_document(benchmark::State& bench) {
  bench.PauseTiming();
  const std::string& text = edited_document();
  bench.ResumeTiming();
  return text;
}

// A write from the revision `read` (its ETag), as the phone chains its writes.
std::string put_request(const std::string& body, const std::string& read) {
  return "PUT /api/lan/state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Authorization: Bearer " +
         kTestToken + "\r\nIf-Match: " + read + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

void finish(benchmark::State& bench) {
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * document().size()));
  bench.SetLabel(bench::kRealEditLabel);
}

// The phone's save, from request to reply, chaining its writes by the ETag as it does.
void put_states(benchmark::State& bench, std::string& body) {
  DataServer server;
  Connection conn(server.port);
  std::string read = "\"none\"";
  for (auto _ : bench) {
    bench.PauseTiming();
    const std::string request = put_request(edited(body), read);
    bench.ResumeTiming();
    conn.send(request);
    const auto reply = conn.read_reply(std::chrono::seconds(30));
    if (!reply || reply->status != 200) return bench.SkipWithError("no reply");
    read = reply->header("etag").value_or("");
  }
  finish(bench);
}

// The phone's body, already compact and sorted: checked in one pass and stored as it came.
void BM_PutState2MiB(benchmark::State& bench) { put_states(bench, documents().phone); }
BENCHMARK(BM_PutState2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// A body in another key order (a page from before the phone sorted its text): re-written.
void BM_PutUnsortedState2MiB(benchmark::State& bench) { put_states(bench, documents().desktop); }
BENCHMARK(BM_PutUnsortedState2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// On a connection kept open, as the store keeps its own, with the store's pragmas.
void BM_BareSqliteUpsert2MiB(benchmark::State& bench) {
  DataServer server;  // only for its fresh database
  const std::string sql(kUpsertStateRowSql);
  sqlite3* db = nullptr;
  sqlite3_open_v2(server.db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The store's own pragmas: each commit synced, the log checkpointed as often.
  sqlite3_exec(db, "PRAGMA synchronous = FULL; PRAGMA wal_autocheckpoint = 256; PRAGMA journal_size_limit = 16777216",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  for (auto _ : bench) {
    const std::string& text = next_document(bench);
    sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "1700000000", -1, SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE) bench.SkipWithError("upsert failed");
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  finish(bench);
}
BENCHMARK(BM_BareSqliteUpsert2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The phone's save beside a bare upsert of the same text on a connection kept open to a file of
// the same layout, with the store's own pragmas, one after the other in every iteration, so both
// see the same minutes of the machine. The time is the PUT's, from request to reply; beside it
// the bare upsert's (bare_ms) and the ratio of the two sums (goal at most 2), with the load
// average and the body's size.
void put_states_beside_bare(benchmark::State& bench, std::string& body) {
  DataServer server;
  DataServer anchor;  // only for its fresh database
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  if (sqlite3_open_v2(anchor.db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db,
                   "PRAGMA synchronous = FULL; PRAGMA wal_autocheckpoint = 256; PRAGMA journal_size_limit = 16777216",
                   nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, kUpsertStateRowSql.data(), static_cast<int>(kUpsertStateRowSql.size()), &upsert,
                         nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return bench.SkipWithError("no bare connection");
  }
  Connection conn(server.port);
  std::string read = "\"none\"";
  using Clock = std::chrono::steady_clock;
  Clock::duration put_time{};
  Clock::duration bare_time{};
  for (auto _ : bench) {
    const std::string& text = edited(body);
    const std::string request = put_request(text, read);
    const auto start = Clock::now();
    conn.send(request);
    const auto reply = conn.read_reply(std::chrono::seconds(30));
    const auto answered = Clock::now();
    if (!reply || reply->status != 200) {
      bench.SkipWithError("no reply");
      break;
    }
    read = reply->header("etag").value_or("");
    sqlite3_bind_text64(upsert, 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_text(upsert, 2, "1700000000", -1, SQLITE_STATIC);
    const bool upserted = sqlite3_step(upsert) == SQLITE_DONE;
    sqlite3_reset(upsert);
    const auto end = Clock::now();
    if (!upserted) {
      bench.SkipWithError("upsert failed");
      break;
    }
    put_time += answered - start;
    bare_time += end - answered;
    bench.SetIterationTime(std::chrono::duration<double>(answered - start).count());
  }
  sqlite3_finalize(upsert);
  sqlite3_close(db);
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() /
           static_cast<double>(std::max<std::int64_t>(1, bench.iterations()));
  };
  bench.counters["bare_ms"] = ms(bare_time);
  bench.counters["ratio"] = ms(put_time) / ms(bare_time);
  bench.counters["bytes"] = static_cast<double>(body.size());
  bench.counters["load"] = bench::load_average();
  bench.SetLabel("PUT beside a bare upsert on a kept connection; " + std::string(bench::kRealEditLabel));
}

void BM_PutBesideBareUpsert2MiB(benchmark::State& bench) { put_states_beside_bare(bench, documents().phone); }
BENCHMARK(BM_PutBesideBareUpsert2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseManualTime();

// The desktop saves an edit; the phone, told by the change notice on its event stream, asks for
// the document, as the companion does. `with_notice` false times the GET alone, from request to
// reply; true times the phone's whole wait from the store's answer to the desktop (the save itself
// is store_bench's) until it holds the new document: the phone's copy is made on that way.
void first_get_after_desktop_save(benchmark::State& bench, bool with_notice) {
  DataServer server;
  EventStreamClient notices(server.port, "/api/lan/events?token=" + kTestToken);
  if (!notices.next()) return bench.SkipWithError("no event stream");
  Connection conn(server.port);
  const std::string request =
      "GET /api/lan/state HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kTestToken + "\r\n\r\n";
  for (auto _ : bench) {
    bench.PauseTiming();
    server.desktop_write(edited_document());
    if (with_notice) bench.ResumeTiming();
    const auto notice = notices.next(std::chrono::seconds(30));
    if (!notice || notice->find("desktop_save") == std::string::npos) return bench.SkipWithError("no notice");
    if (!with_notice) bench.ResumeTiming();
    conn.send(request);
    const auto reply = conn.read_reply(std::chrono::seconds(30));
    if (!reply || reply->status != 200) return bench.SkipWithError("no document");
  }
  finish(bench);
}

void BM_FirstGetAfterDesktopSave2MiB(benchmark::State& bench) { first_get_after_desktop_save(bench, false); }
BENCHMARK(BM_FirstGetAfterDesktopSave2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoticeThenGetAfterDesktopSave2MiB(benchmark::State& bench) { first_get_after_desktop_save(bench, true); }
BENCHMARK(BM_NoticeThenGetAfterDesktopSave2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same GET when nothing changed since the last one: what the transport alone costs.
void BM_RepeatedGet2MiB(benchmark::State& bench) {
  DataServer server;
  Connection conn(server.port);
  const std::string request =
      "GET /api/lan/state HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kTestToken + "\r\n\r\n";
  server.desktop_write(edited_document());
  auto get = [&] {
    conn.send(request);
    const auto reply = conn.read_reply(std::chrono::seconds(30));
    return reply && reply->status == 200;
  };
  if (!get()) return bench.SkipWithError("no document");  // the first GET after the save is not this one
  for (auto _ : bench) {
    if (!get()) return bench.SkipWithError("no document");
  }
  finish(bench);
}
BENCHMARK(BM_RepeatedGet2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSqliteRead2MiB(benchmark::State& bench) {
  DataServer server;
  const std::string sql(kReadStateRowSql);
  for (auto _ : bench) {
    bench.PauseTiming();
    server.desktop_write(edited_document());
    bench.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open_v2(server.db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (sqlite3_step(stmt) != SQLITE_ROW) bench.SkipWithError("no row");
    std::string text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    benchmark::DoNotOptimize(text);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  finish(bench);
}
BENCHMARK(BM_BareSqliteRead2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The work a PUT cannot avoid, without HTTP: read the body and write it compact and sorted
// (as the PUT route does, without a tree of values), then upsert the text through the
// store's own calls.
void BM_ParseWriteUpsert2MiB(benchmark::State& bench) {
  DataServer server;  // only for its fresh database
  for (auto _ : bench) {
    auto read = read_json_as_sorted_text(next_document(bench));
    if (!read.ok) return bench.SkipWithError("parse failed");
    auto db = open_state_db(server.db_path);
    if (!db || !upsert_state_row(db.value().get(), read.text, "1700000000"))
      return bench.SkipWithError("upsert failed");
  }
  finish(bench);
}
BENCHMARK(BM_ParseWriteUpsert2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The compact sorted text alone, as the PUT and the first GET after a desktop save make it.
void BM_SortedText2MiB(benchmark::State& bench) {
  for (auto _ : bench) {
    auto read = read_json_as_sorted_text(next_document(bench));
    if (!read.ok) return bench.SkipWithError("parse failed");
    benchmark::DoNotOptimize(read.text);
  }
  finish(bench);
}
BENCHMARK(BM_SortedText2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a body the phone sends costs instead: one checking pass that it is already that text.
void BM_CompactSortedCheck2MiB(benchmark::State& bench) {
  for (auto _ : bench) {
    bench.PauseTiming();
    const std::string& text = edited(documents().phone);
    bench.ResumeTiming();
    if (compact_sorted_length(text) != text.size()) return bench.SkipWithError("not compact and sorted");
  }
  finish(bench);
}
BENCHMARK(BM_CompactSortedCheck2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison, the same text by way of a tree of values (read, write, free).
void BM_TreeParseWrite2MiB(benchmark::State& bench) {
  for (auto _ : bench) {
    auto read = read_json_value(next_document(bench));
    if (!read.ok) return bench.SkipWithError("parse failed");
    benchmark::DoNotOptimize(write_json(read.value));
  }
  finish(bench);
}
BENCHMARK(BM_TreeParseWrite2MiB)->Apply(bench::three_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The phone's requests and their bare comparisons again on each business document of
// `make bench` (3,000 and 10,000 invoices), labelled with its size: how each cost grows.
void register_business_documents() {
  static std::vector<bench::BusinessDocument> business = bench::business_documents();
  static std::vector<std::unique_ptr<Documents>> texts;
  for (auto& entry : business) {
    const std::string label = bench::size_label(entry);
    Documents* text = texts.emplace_back(std::make_unique<Documents>(entry.text)).get();
    const auto each = [&](const char* name, void (*run)(benchmark::State&)) {
      benchmark::RegisterBenchmark((std::string(name) + "/" + entry.name).c_str(),
                                   [run, text, label](benchmark::State& state) {
                                     current = text;
                                     run(state);
                                     current = nullptr;
                                     state.SetLabel(label);
                                   })
          ->Apply(bench::three_runs)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    benchmark::RegisterBenchmark(("BM_PutBesideBareUpsert/" + entry.name).c_str(),
                                 [text](benchmark::State& state) {
                                   current = text;
                                   BM_PutBesideBareUpsert2MiB(state);
                                   current = nullptr;
                                 })
        ->Apply(bench::three_runs)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    each("BM_PutState", BM_PutState2MiB);
    each("BM_PutUnsortedState", BM_PutUnsortedState2MiB);
    each("BM_BareSqliteUpsert", BM_BareSqliteUpsert2MiB);
    each("BM_FirstGetAfterDesktopSave", BM_FirstGetAfterDesktopSave2MiB);
    each("BM_NoticeThenGetAfterDesktopSave", BM_NoticeThenGetAfterDesktopSave2MiB);
    each("BM_BareSqliteRead", BM_BareSqliteRead2MiB);
    each("BM_SortedText", BM_SortedText2MiB);
  }
}

}  // namespace
}  // namespace quorix_telu::testing

namespace quorix_telu::testing {
namespace {

// The console's report, and beside it the goals: each figure the median of its three runs.
class GoalsReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "BM_PutBesideBareUpsert2MiB" && run.counters.count("ratio"))
        beside_[run.aggregate_name] = run.counters.at("ratio").value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_goals() const {
    const auto ratio = [this](const char* what, const std::string& measured, const std::string& anchor, double goal) {
      const auto a = medians_.find(measured);
      const auto b = medians_.find(anchor);
      if (a == medians_.end() || b == medians_.end()) return;
      std::printf("%s: %.1f ms / %.1f ms = %.2f (goal at most %.1f)\n", what, a->second, b->second,
                  a->second / b->second, goal);
    };
    std::printf("load average now: %s", load_average().c_str());
    if (beside_.count("min") && beside_.count("median") && beside_.count("max"))
      std::printf(
          "PUT of 2 MiB (the phone's sorted text) / bare upsert on a kept connection, alternated: "
          "min %.2f / median %.2f / max %.2f (goal at most 2.0)\n",
          beside_.at("min"), beside_.at("median"), beside_.at("max"));
    ratio("PUT of 2 MiB (the phone's sorted text) / bare upsert", "BM_PutState2MiB", "BM_BareSqliteUpsert2MiB", 2.0);
    ratio("PUT of 2 MiB (another key order) / bare upsert", "BM_PutUnsortedState2MiB", "BM_BareSqliteUpsert2MiB", 2.0);
    if (const auto first = medians_.find("BM_FirstGetAfterDesktopSave2MiB"); first != medians_.end())
      std::printf("phone's first GET of 2 MiB after a desktop save: %.1f ms (goal at most 20 ms)\n", first->second);
  }

 private:
  static std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line + "\n";
  }

  std::map<std::string, double> medians_;
  std::map<std::string, double> beside_;  // the alternated PUT's ratio: min, median, max
};

}  // namespace
}  // namespace quorix_telu::testing

int main(int argc, char** argv) {
  quorix_telu::testing::register_business_documents();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quorix_telu::testing::GoalsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_goals();
  benchmark::Shutdown();
  return 0;
}
