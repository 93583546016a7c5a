#pragma once
// What a request head shows of the token a pairing gave: the credential check the server runs
// on every request head, with the access of the route it asks for (router.hpp).
//
// The Bearer header: `authorization` (the first one) holding "Bearer", in any case, one space
// and the token, blanks around it allowed, and nothing but visible ASCII and tabs. The query:
// a `token` form parameter, blanks (Unicode) around it removed; naming it twice makes the query
// unreadable (400), whatever the headers say. A query token that is blank or not the held one
// leaves the Bearer header to decide.

#include <string_view>

#include "lan/http/router.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

// The current token, where `access` lets the request show it; a broken lock of the pairing
// data refuses with 500. Changes nothing.
Credentials lan_request_credentials(const LanServerState& state, const HttpRequest& request, Access access);

// Whether `token` is the one held now; false when the pairing data's lock is broken.
bool is_current_lan_token(const LanServerState& state, std::string_view token);

}  // namespace quorix_telu
