#pragma once
// Pairing with code and PIN, and the routes that tell a phone where it stands.

#include "lan/api/pair_throttle.hpp"
#include "lan/api/token_streams.hpp"
#include "lan/http/http_exchange.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

// POST /api/lan/pair, the body already read as JSON. A pairing ends the event streams of the
// token it replaces.
HttpResponse handle_lan_pair(const LanServerState& state, PairThrottle& throttle, TokenStreams& streams,
                             const HttpRequest& request);
// GET /api/lan/me, reached only with the current token (the route's access).
HttpResponse handle_lan_me();
// GET /api/lan/bootstrap
HttpResponse handle_lan_bootstrap(const LanServerState& state);

}  // namespace quorix_telu
