#pragma once
// The LAN server's shared state: every field is shared by all copies of the state and sits
// behind its own lock, except `events`, the sending side of the change-notice channel.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_handle.hpp"
#include "result.hpp"
#include "sync/broadcast_channel.hpp"
#include "sync/guarded.hpp"

namespace quorix_telu {

inline constexpr std::size_t kLanEventCapacity = 256;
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
  Shared<std::optional<std::filesystem::path>> db_path;
  Shared<AppHandlePtr> app_handle;                    // null until the setup hook runs
  Shared<std::shared_ptr<LanServerControl>> control;  // null while no server runs
  std::shared_ptr<LanEventSender> events;

  // A fresh state holding `events` as its channel sender.
  static LanServerState create(LanEventSender events);
};

Result<void> set_lan_db_path(const LanServerState& state, std::filesystem::path path);
Result<void> set_lan_app_handle(const LanServerState& state, AppHandlePtr app);
Result<LanServerStatus> get_lan_server_status(const LanServerState& state);

// The JSON text of the three LAN commands' reply.
std::string lan_status_reply_body(const LanServerStatus& status);

// Puts a change notice ("state_changed" with `source`) on the LAN event channel. Never fails.
void broadcast_state_changed(const LanServerState& state, const std::string& source);

// Unix time in milliseconds; 0 before 1970.
std::uint64_t unix_millis_now();

}  // namespace quorix_telu
