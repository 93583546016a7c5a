#pragma once
// The document, invoice and event-stream routes, added to the LAN server's route table.

#include <memory>

#include "lan/lan_state.hpp"
#include "lan/router.hpp"
#include "lan/token_streams.hpp"

namespace quorix_telu {

// `streams`: the server run's open event streams, which the pairing route ends.
void add_lan_data_routes(Router& router, const LanServerState& state, const std::shared_ptr<TokenStreams>& streams);

}  // namespace quorix_telu
