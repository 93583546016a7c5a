#pragma once
// The document, invoice and event-stream routes, added to the LAN server's route table.

#include "lan/lan_state.hpp"
#include "lan/router.hpp"

namespace quorix_telu {

void add_lan_data_routes(Router& router, const LanServerState& state);

}  // namespace quorix_telu
