// Runs the LAN server core on a 127.0.0.1 port over a temporary database that holds the
// 2 MiB sample document, for the wrk comparison. Writes the exact bytes GET answers to the
// file named by the first argument, prints "<port> <token>", and serves until stdin closes.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "lan/api/routes.hpp"
#include "lan/bench/sample_document.hpp"
#include "lan/http/http_server.hpp"
#include "lan/json/json_writer.hpp"
#include "lan/lan_state.hpp"
#include "store/app_state_store.hpp"
#include "store/state_db.hpp"

using namespace quorix_telu;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: lan_bench_server <reply-file> <port>\n";
    return 2;
  }
  std::random_device random;
  auto dir = std::filesystem::temp_directory_path() / ("qt-lan-bench-" + std::to_string(random()));
  std::filesystem::create_directories(dir);
  auto db_path = dir / "pelmacori.db";
  if (!init_state_db(db_path)) return 1;

  auto store = AppStateStore::create();
  (void)set_state_db_path(store, db_path);
  auto state = LanServerState::create(store);

  const auto document = bench::sample_document();
  if (!write_persisted_app_state(document, store)) return 1;
  std::ofstream(argv[1], std::ios::binary) << write_json(nlohmann::json::parse(document));

  const std::string token = "BenchToken0000000000000000000000000000000";
  (**state.auth->lock()).token = token;
  // The server core with the real route table, on loopback only.
  HttpServer server(build_lan_router(state));
  auto listening = server.listen("127.0.0.1", static_cast<std::uint16_t>(std::stoi(argv[2])));
  if (!listening) {
    std::cerr << listening.error() << "\n";
    return 1;
  }
  std::thread serving([&server] { server.run(); });
  std::cout << server.port() << " " << token << std::endl;

  char c;
  while (::read(0, &c, 1) > 0) {
  }
  server.shutdown();
  serving.join();
  std::filesystem::remove_all(dir);
  return 0;
}
