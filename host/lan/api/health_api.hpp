#pragma once
// GET /api/lan/health and GET /api/lan/diagnostics: no token needed, nothing secret in them.

#include "lan/http/http_exchange.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

HttpResponse handle_lan_health();
HttpResponse handle_lan_diagnostics(const LanServerState& state);

}  // namespace quorix_telu
