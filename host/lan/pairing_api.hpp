#pragma once
// Pairing with code and PIN, and the Bearer test of the protected routes.

#include "lan/http_exchange.hpp"
#include "lan/lan_state.hpp"
#include "lan/pair_throttle.hpp"

namespace quorix_telu {

// 0 when the `authorization` header carries the held token as "Bearer <token>" (scheme in
// any case, one space, blanks around the token allowed); else 401, or 500 when the pairing
// data's lock is broken. Changes nothing.
int authorize_lan_request(const LanServerState& state, const HttpHeaders& headers);

// POST /api/lan/pair, the body already read as JSON.
HttpResponse handle_lan_pair(const LanServerState& state, PairThrottle& throttle,
                             const HttpRequest& request);
// GET /api/lan/me
HttpResponse handle_lan_me(const LanServerState& state, const HttpRequest& request);
// GET /api/lan/bootstrap
HttpResponse handle_lan_bootstrap(const LanServerState& state);

}  // namespace quorix_telu
