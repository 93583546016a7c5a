#pragma once
// The bodies of the LAN commands that start and stop the server.

#include <cstdint>
#include <optional>
#include <string>

#include "lan/lan_state.hpp"
#include "result.hpp"

namespace quorix_telu {

Result<LanServerStatus> start_lan_server(const std::string& pin, std::optional<std::uint16_t> port,
                                         const LanServerState& state);
Result<LanServerStatus> stop_lan_server(const LanServerState& state);

}  // namespace quorix_telu
