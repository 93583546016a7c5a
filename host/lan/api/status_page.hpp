#pragma once
// GET /companion: the LAN status and pairing test page, rendered from the server status on
// every request. Every value taken from the status is HTML-escaped where it is put in.

#include <string>
#include <vector>

#include "lan/http/http_exchange.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

// One list item per address, in order: the URL in <code>, a space, "(primaire)" for the
// primary one, and " • " with the interface name when there is one.
std::vector<std::string> render_lan_url_items(const std::vector<LanUrl>& lan_urls);

std::string render_lan_status_page(const LanServerStatus& status);

// 200 with the page, or 500 with an empty body when the status cannot be read.
HttpResponse serve_lan_status_page(const LanServerState& state);

}  // namespace quorix_telu
