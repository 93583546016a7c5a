#pragma once
// The LAN server's shared state: every field is shared by all copies of the state and sits
// behind its own lock, except `store`, the document store the desktop holds too (its database
// path and the channel on which it announces every write).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"
#include "store/app_state_store.hpp"
#include "sync/broadcast_channel.hpp"
#include "sync/guarded.hpp"

namespace quorix_telu {

inline constexpr std::uint16_t kDefaultLanPort = 8787;

struct LanUrl {
  std::string url;
  std::string host;
  std::optional<std::string> interface_name;
  bool is_primary = false;
};

struct LanServerStatus {
  bool enabled = false;
  bool starting = false;
  std::string host = "0.0.0.0";
  std::uint16_t port = kDefaultLanPort;
  std::optional<std::string> lan_url;
  std::vector<LanUrl> lan_urls;
  std::optional<std::string> pair_code;
  bool token_issued = false;
  std::optional<std::string> network_warning;
  std::optional<std::string> last_error;
  // Pairing refused after wrong codes or PINs: until when (Unix milliseconds; null when never
  // since the start), and how many attempts failed since the start.
  std::optional<std::uint64_t> pairing_blocked_until;
  std::uint64_t failed_pairings = 0;
};

struct LanAuth {
  std::string pair_code;
  std::string pin;
  std::optional<std::string> token;
};

// Handle of a running server; defined by the server itself.
struct LanServerControl;

using LanEventSender = BroadcastSender<std::string>;
using LanEventReceiver = BroadcastReceiver<std::string>;

struct LanServerState {
  Shared<LanServerStatus> status;
  Shared<LanAuth> auth;
  Shared<std::shared_ptr<LanServerControl>> control;  // null while no server runs
  AppStateStore store;

  // A fresh state over `store`.
  static LanServerState create(AppStateStore store);
};

Result<LanServerStatus> get_lan_server_status(const LanServerState& state);

// The JSON text of the three LAN commands' reply.
std::string lan_status_reply_body(const LanServerStatus& status);

// Unix time in milliseconds; 0 before 1970.
std::uint64_t unix_millis_now();

}  // namespace quorix_telu
