#pragma once
// The document, invoice and event-stream routes, added to the LAN server's route table.

#include <memory>

#include "lan/api/token_streams.hpp"
#include "lan/http/router.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

// `streams`: the server run's open event streams, which the pairing route ends.
void add_lan_data_routes(Router& router, const LanServerState& state, const std::shared_ptr<TokenStreams>& streams);

}  // namespace quorix_telu
