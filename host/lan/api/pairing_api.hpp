#pragma once
// Pairing with code and PIN, and the Bearer test of the protected routes.

#include <optional>
#include <string_view>

#include "lan/api/pair_throttle.hpp"
#include "lan/api/token_streams.hpp"
#include "lan/http/http_exchange.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

// 0 when the `authorization` header carries the held token as "Bearer <token>" (scheme in
// any case, one space, blanks around the token allowed); else 401, or 500 when the pairing
// data's lock is broken. Changes nothing.
int authorize_lan_request(const LanServerState& state, const HttpHeaders& headers);

// The token an `authorization` header presents by the Bearer rule, blanks around it removed;
// nothing when the header is missing or not of that form.
std::optional<std::string_view> presented_bearer_token(const HttpHeaders& headers);

// Whether `token` is the one held now; false when the pairing data's lock is broken.
bool is_current_lan_token(const LanServerState& state, std::string_view token);

// POST /api/lan/pair, the body already read as JSON. A pairing ends the event streams of the
// token it replaces.
HttpResponse handle_lan_pair(const LanServerState& state, PairThrottle& throttle, TokenStreams& streams,
                             const HttpRequest& request);
// GET /api/lan/me
HttpResponse handle_lan_me(const LanServerState& state, const HttpRequest& request);
// GET /api/lan/bootstrap
HttpResponse handle_lan_bootstrap(const LanServerState& state);

}  // namespace quorix_telu
