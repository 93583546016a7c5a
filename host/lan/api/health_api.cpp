/*
 * Answers the health check with fixed JSON and the diagnostics with the server status as JSON; a
 * failed status read or a throwing serialiser gives 500.
 */
#include "lan/api/health_api.hpp"

namespace quorix_telu {

HttpResponse handle_lan_health() { return HttpResponse::json(R"({"ok":true,"service":"quorix-telu-lan"})"); }

HttpResponse handle_lan_diagnostics(const LanServerState& state) {
  auto status = get_lan_server_status(state);
  if (!status) return HttpResponse::empty(500);
  try {
    return HttpResponse::json(lan_status_reply_body(status.value()));
  } catch (const std::exception& e) {
    return HttpResponse::text(500, e.what());
  }
}

}  // namespace quorix_telu
