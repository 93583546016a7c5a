#include "lan/lan_commands.hpp"

namespace quorix_telu {

// Placeholder until the server lands.
Result<LanServerStatus> start_lan_server(const std::string&, std::optional<std::uint16_t>,
                                         const LanServerState&) {
  return Error{"Unable to start LAN server: not available"};
}

Result<LanServerStatus> stop_lan_server(const LanServerState& state) {
  return get_lan_server_status(state);
}

}  // namespace quorix_telu
