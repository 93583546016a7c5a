// lan_dev_server: the LAN server with its real route table, paired state and store, on
// 127.0.0.1 only, for browser tests of the companion and for trying the page by hand.
//
//   lan_dev_server [--port N] [--db FILE] [--pin PIN] [--state FILE]
//
//   --port N      port to listen on (default 0: a free port chosen by the system)
//   --db FILE     the database to serve (created if missing, kept afterwards); default: a fresh
//                 database in a temporary folder that is removed at exit
//   --pin PIN     the PIN a phone must give with the pairing code (default "1234", at least 4
//                 characters)
//   --state FILE  store this document (JSON text) before serving, as the desktop would
//
// Once listening it prints one JSON line to stdout:
//   {"url":"http://127.0.0.1:PORT/","port":PORT,"pairCode":"123456","pin":"1234","database":"..."}
// A new pairing code is drawn on every start, as the desktop's start does; the server's status
// (diagnostics, "/companion") reads as a running server whose address is 127.0.0.1:PORT.
//
// Then it reads commands from stdin, one per line, and answers each with one JSON line:
//   write FILE    a desktop save of the document in FILE: stored as is, then a "desktop_save"
//                 notice on the event stream           -> {"written":true} or {"error":"..."}
// Every event the server sends to the desktop window (a phone's save) is printed as
//   {"event":"desktop-app-state-changed","payload":{"source":"lan_put","at":...}}
// When stdin closes, the server stops (open event streams end) and the program exits 0.
// Start errors go to stderr with exit status 1; bad arguments give exit status 2.
//
// From Node (see web/e2e/lan-dev-server.mjs, which wraps all of this):
//   const child = spawn(process.env.QT_LAN_DEV_SERVER, ["--pin", "4321"]);
//   const { url, pairCode } = JSON.parse(await firstLine(child.stdout));

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "lan/api/pairing_secrets.hpp"
#include "lan/api/routes.hpp"
#include "lan/http/http_server.hpp"
#include "lan/lan_state.hpp"
#include "store/app_state_store.hpp"
#include "store/state_db.hpp"
#include "store/window_changes.hpp"
#include "text/text_rules.hpp"

using namespace quorix_telu;

namespace {

std::mutex out_mutex;

void print_line(const nlohmann::ordered_json& value) {
  std::lock_guard lock(out_mutex);
  std::cout << value.dump() << std::endl;
}

// The desktop window, as far as the server talks to it: its events go to stdout.
class PrintingDesktop : public AppHandle {
 public:
  Result<void> emit_event(const std::string& event, const std::string& payload_json) override {
    print_line({{"event", event}, {"payload", nlohmann::ordered_json::parse(payload_json)}});
    return success();
  }
  Result<void> show_notification(const std::string&, const std::string&) override { return success(); }
  Result<void> open_url(const std::string&) override { return success(); }
};

struct Options {
  std::uint16_t port = 0;
  std::optional<std::filesystem::path> db;
  std::string pin = "1234";
  std::optional<std::filesystem::path> state;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (name == "--port") {
      try {
        const unsigned long port = std::stoul(value);
        if (port > 65535) return std::nullopt;
        options.port = static_cast<std::uint16_t>(port);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    } else if (name == "--db") {
      options.db = value;
    } else if (name == "--pin") {
      options.pin = trim_unicode_whitespace(value);
      if (count_code_points(options.pin) < 4) return std::nullopt;
    } else if (name == "--state") {
      options.state = value;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A desktop save of the document in `path`.
nlohmann::ordered_json write_document(const std::filesystem::path& path, const AppStateStore& store) {
  const auto text = read_file(path);
  if (!text) return {{"error", "cannot read " + path.string()}};
  auto written = write_persisted_app_state(*text, store);
  if (!written) return {{"error", written.error()}};
  return {{"written", true}};
}

// The pairing data and status of a running server reached at 127.0.0.1:port.
void mark_running(const LanServerState& state, std::uint16_t port, const std::string& pin, const std::string& code) {
  {
    auto auth = state.auth->lock();
    (*auth)->pair_code = code;
    (*auth)->pin = pin;
    (*auth)->token.reset();
  }
  auto status = state.status->lock();
  LanServerStatus& s = **status;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  s.enabled = true;
  s.starting = false;
  s.host = "127.0.0.1";
  s.port = port;
  s.lan_url = url;
  s.lan_urls = {LanUrl{url, "127.0.0.1", "lo", true}};
  s.pair_code = code;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: lan_dev_server [--port N] [--db FILE] [--pin PIN (4+ characters)] [--state FILE]\n";
    return 2;
  }

  std::optional<std::filesystem::path> temporary_dir;
  std::filesystem::path db_path;
  if (options->db) {
    db_path = *options->db;
  } else {
    std::random_device random;
    temporary_dir =
        std::filesystem::temp_directory_path() / ("qt-lan-dev-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(*temporary_dir);
    db_path = *temporary_dir / "pelmacori.db";
  }
  const auto cleanup = [&] {
    std::error_code ignored;
    if (temporary_dir) std::filesystem::remove_all(*temporary_dir, ignored);
  };
  if (auto created = init_state_db(db_path); !created) {
    std::cerr << "lan_dev_server: " << created.error() << "\n";
    cleanup();
    return 1;
  }

  auto store = AppStateStore::create();
  (void)set_state_db_path(store, db_path);
  auto state = LanServerState::create(store);
  follow_changes_in_window(store.changes, std::make_shared<PrintingDesktop>());
  if (options->state) {
    if (auto written = write_document(*options->state, store); written.contains("error")) {
      std::cerr << "lan_dev_server: " << written["error"].get<std::string>() << "\n";
      cleanup();
      return 1;
    }
  }

  HttpServer server(build_lan_router(state));
  if (auto listening = server.listen("127.0.0.1", options->port); !listening) {
    std::cerr << "lan_dev_server: " << listening.error() << "\n";
    cleanup();
    return 1;
  }
  const std::string code = new_pair_code();
  mark_running(state, server.port(), options->pin, code);
  std::thread serving([&server] { server.run(); });
  print_line({{"url", "http://127.0.0.1:" + std::to_string(server.port()) + "/"},
              {"port", server.port()},
              {"pairCode", code},
              {"pin", options->pin},
              {"database", db_path.string()}});

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.starts_with("write ")) {
      print_line(write_document(line.substr(6), store));
    } else if (!line.empty()) {
      print_line({{"error", "unknown command: " + line}});
    }
  }
  server.shutdown();
  serving.join();
  cleanup();
  return 0;
}
