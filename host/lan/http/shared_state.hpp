#pragma once
// What the listener and every session of one server share: the options and the router, the
// body budgets, the io_context, and the open sessions by client address, with the shutdown
// that stops them.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "lan/http/beast.hpp"
#include "lan/http/body_budget.hpp"
#include "lan/http/http_server.hpp"
#include "lan/http/listener.hpp"
#include "lan/http/reply_files.hpp"
#include "lan/http/router.hpp"
#include "lan/http/spare_buffer.hpp"

namespace quorix_telu::http_detail {

class Session;

// Lets objects that handlers keep (exchanges, streams) reach a session only while the
// server's io_context is alive.
struct Gate {
  std::mutex mutex;
  bool open = true;
};

struct HttpSharedState {
  HttpSharedState(Router r, HttpServerOptions o);

  // A session for the connection when a place is free for it (the socket then moves into it);
  // else nothing, and the socket is left to the caller.
  std::shared_ptr<Session> admit(tcp::socket& socket);
  void begin_shutdown();
  void session_gone(Session* session);
  void force_close_all();
  std::vector<std::shared_ptr<Session>> live_sessions();
  void close_a_waiting_stranger(const Session* spared);
  std::size_t open_connections_now() const;

  Router router;
  HttpServerOptions options;
  std::shared_ptr<BodyBudget> credentialed_bodies;
  std::shared_ptr<BodyBudget> open_bodies;
  std::shared_ptr<SpareBuffer> spare_body;  // for bodies of a known length
  ReplyFiles reply_files;                   // the large kept replies, sent from their files
  std::optional<net::io_context> ioc;
  std::optional<Listener> listener;
  std::optional<net::strand<net::io_context::executor_type>> timers_strand;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();

  mutable std::mutex mutex;
  struct SessionEntry {
    std::weak_ptr<Session> session;
    net::ip::address peer;
  };
  std::unordered_map<Session*, SessionEntry> sessions;
  std::map<net::ip::address, std::size_t> sessions_per_peer;  // only addresses with a session
  bool stopping = false;
  bool dead = false;  // the io_context is being destroyed
  std::unique_ptr<net::steady_timer> grace_timer;
  std::unique_ptr<net::steady_timer> hard_stop_timer;
};

}  // namespace quorix_telu::http_detail
