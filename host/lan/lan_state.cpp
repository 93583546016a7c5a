/*
 * Creates the shared LAN state with fresh holders for status, pairing data and the server handle,
 * reads a copy of the status under its lock, and renders a status as the reply's JSON text.
 * ordered_json keeps keys in insertion order, so the reply lists its fields exactly in the order
 * lan_status_reply_body assigns them. Absent optional texts and an unset block time become JSON
 * null rather than being left out. Each URL entry becomes an object of its own inside "lanUrls".
 */
#include "lan/lan_state.hpp"

#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorix_telu {

LanServerState LanServerState::create(AppStateStore store) {
  LanServerState state;
  state.status = make_shared_guarded<LanServerStatus>();
  state.auth = make_shared_guarded<LanAuth>();
  // The holder starts with an empty shared_ptr, which the header defines as no server running.
  state.control = make_shared_guarded<std::shared_ptr<LanServerControl>>();
  state.store = std::move(store);
  return state;
}

Result<LanServerStatus> get_lan_server_status(const LanServerState& state) {
  auto held = state.status->lock();
  // A lock that cannot be taken gives an error result instead of a default status.
  if (!held) return Error{"Unable to lock LAN status"};
  // Copies the status out so the caller holds no lock once this returns.
  return LanServerStatus(**held);
}

namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json lan_url_json(const LanUrl& entry) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["url"] = entry.url;
  out["host"] = entry.host;
  out["interfaceName"] = optional_text(entry.interface_name);
  out["isPrimary"] = entry.is_primary;
  return out;
}

}  // namespace

std::string lan_status_reply_body(const LanServerStatus& status) {
  nlohmann::ordered_json urls = nlohmann::ordered_json::array();
  for (const LanUrl& entry : status.lan_urls) urls.push_back(lan_url_json(entry));

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["enabled"] = status.enabled;
  out["starting"] = status.starting;
  out["host"] = status.host;
  out["port"] = status.port;
  out["lanUrl"] = optional_text(status.lan_url);
  out["lanUrls"] = std::move(urls);
  out["pairCode"] = optional_text(status.pair_code);
  out["tokenIssued"] = status.token_issued;
  out["networkWarning"] = optional_text(status.network_warning);
  out["lastError"] = optional_text(status.last_error);
  // A block time is only present after a throttle block since the start; otherwise the field is
  // null.
  out["pairingBlockedUntil"] = status.pairing_blocked_until ? nlohmann::ordered_json(*status.pairing_blocked_until)
                                                            : nlohmann::ordered_json(nullptr);
  out["failedPairings"] = status.failed_pairings;
  // Texts in the status come from the system (adapter names may not be UTF-8): replace
  // rather than throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::uint64_t unix_millis_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // A clock set before 1970 gives a negative count, which is clamped to 0 rather than cast to a
  // huge unsigned value.
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

}  // namespace quorix_telu
