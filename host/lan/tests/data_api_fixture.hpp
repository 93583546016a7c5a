#pragma once
// A running LAN server on 127.0.0.1 over a fresh database in a temporary folder, with a
// paired token and a desktop window that records the events it is sent.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lan/api/routes.hpp"
#include "lan/http/http_server.hpp"
#include "lan/lan_state.hpp"
#include "lan/tests/raw_http_client.hpp"
#include "store/app_state_store.hpp"
#include "store/state_db.hpp"
#include "store/window_changes.hpp"

namespace quorix_telu::testing {

class RecordingDesktop : public AppHandle {
 public:
  Result<void> emit_event(const std::string& event, const std::string& payload_json) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload_json);
    return success();
  }
  Result<void> show_notification(const std::string&, const std::string&) override { return success(); }
  Result<void> open_url(const std::string&) override { return success(); }

  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

inline const std::string kTestToken = "Tk0aZ9testtokenForTheLanDataApi0000000001";

// A clock moved by the test alone, for what the server times (a body's rate, a stream's silence):
// until it moves, no body is cut for being slow and no keep-alive falls due, however long the
// test takes.
class TestClock {
 public:
  std::chrono::steady_clock::time_point now() const {
    ++reads_;
    return start_ + std::chrono::milliseconds(moved_ms_.load());
  }
  void advance(std::chrono::milliseconds by) { moved_ms_ += by.count(); }

  // True once the server has read the clock since the call: what it decides on the time the
  // clock shows now is decided (a keep-alive that falls due is on its way).
  bool wait_read(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    const auto seen = reads_.load();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (reads_.load() == seen) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Server options whose bodies are timed on this clock, looked at often (the clock decides when
  // a body is late).
  static HttpServerOptions options_on(const std::shared_ptr<TestClock>& clock, HttpServerOptions options = {}) {
    options.body_clock = [clock] { return clock->now(); };
    options.body_rate_check = std::chrono::milliseconds(5);
    return options;
  }

 private:
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> moved_ms_{0};
  mutable std::atomic<std::uint64_t> reads_{0};
};

struct DataServerOptions {
  std::size_t channel_capacity = kDocumentChangeCapacity;
  bool with_desktop = true;
  bool with_db_path = true;
  bool paired = true;
  HttpServerOptions http = {};
  // When set, each route of the real table answers through the handler this makes of it.
  std::function<RouteHandler(const Route&)> wrap_handler = {};
};

class DataServer {
 public:
  explicit DataServer(DataServerOptions options = {}) {
    std::random_device random;
    dir_ =
        std::filesystem::temp_directory_path() / ("qt-lan-data-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    db_path = dir_ / "pelmacori.db";
    if (!init_state_db(db_path)) throw std::runtime_error("init_state_db");

    store = AppStateStore::create(options.channel_capacity);
    if (options.with_db_path) (void)set_state_db_path(store, db_path);
    state = LanServerState::create(store);
    if (options.with_desktop) follow_changes_in_window(store.changes, desktop);

    if (options.paired) (**state.auth->lock()).token = kTestToken;
    // The server core with the real route table, on an ephemeral loopback port.
    Router router = build_lan_router(state);
    if (options.wrap_handler) {
      Router wrapped;
      for (const Route& route : router.routes())
        wrapped.add(route.method, route.pattern, route.body, options.wrap_handler(route), route.access);
      wrapped.set_credential_check(router.credential_check());
      router = std::move(wrapped);
    }
    http_ = std::make_unique<HttpServer>(std::move(router), options.http);
    auto listening = http_->listen("127.0.0.1", 0);
    if (!listening) throw std::runtime_error(listening.error());
    port = http_->port();
    thread_ = std::thread([this] { http_->run(); });
  }

  ~DataServer() {
    http_->shutdown();
    thread_.join();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  DataServer(const DataServer&) = delete;
  DataServer& operator=(const DataServer&) = delete;

  // The row as the store holds it.
  std::optional<std::string> stored_text() {
    auto db = open_state_db(db_path);
    auto row = read_state_row(db.value().get());
    return row ? row.value() : std::nullopt;
  }

  // A write as the desktop makes it: the text unchanged, then a "desktop_save" notice.
  void desktop_write(const std::string& text) {
    auto written = write_persisted_app_state(text, store);
    ASSERT_TRUE(written) << written.error();
  }

  Reply get(const std::string& target, bool with_token = true, const HttpHeaders& headers = {}) {
    RequestSpec spec{"GET", target, headers, std::nullopt};
    if (with_token) spec.headers.emplace_back("Authorization", "Bearer " + kTestToken);
    return http_request(port, spec);
  }

  // The ETag of what is stored now.
  std::string stored_tag() {
    const auto text = stored_text();
    return text ? "\"" + document_revision(*text) + "\"" : "\"none\"";
  }

  // A PUT from a phone that has read what is stored now (it names the stored revision).
  Reply put_state(const std::string& body, bool with_token = true,
                  const std::string& content_type = "application/json") {
    return put_state_naming(body, stored_tag(), with_token, content_type);
  }

  // A PUT with `If-Match: <if_match>`, or without the header when nothing is given.
  Reply put_state_naming(const std::string& body, const std::optional<std::string>& if_match, bool with_token = true,
                         const std::string& content_type = "application/json") {
    RequestSpec spec{"PUT", "/api/lan/state", {}, body};
    if (!content_type.empty()) spec.headers.emplace_back("Content-Type", content_type);
    if (with_token) spec.headers.emplace_back("Authorization", "Bearer " + kTestToken);
    if (if_match) spec.headers.emplace_back("If-Match", *if_match);
    return http_request(port, spec);
  }

  std::filesystem::path db_path;
  LanServerState state;
  AppStateStore store;
  std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
  std::uint16_t port = 0;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<HttpServer> http_;
  std::thread thread_;
};

}  // namespace quorix_telu::testing
