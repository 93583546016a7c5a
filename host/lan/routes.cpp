/*
 * Builds the LAN router. Every handler here is wrapped so that its reply is sent at once through
 * the exchange, and each captures the state by value. One PairThrottle is created per built router
 * and shared through a shared_ptr by all copies of the pair handler, so failed attempts are
 * counted across requests.
 */
#include <memory>

#include "lan/companion_routes.hpp"
#include "lan/data_routes.hpp"
#include "lan/health_api.hpp"
#include "lan/lan_routes.hpp"
#include "lan/pair_throttle.hpp"
#include "lan/pairing_api.hpp"
#include "lan/status_page.hpp"

namespace quorix_telu {

// Handlers that answer at once; the router hands each its own copy of the state.
template <class Fn>
RouteHandler answer_with(Fn fn) {
  // fn is moved into the lambda; each copy of the RouteHandler then carries its own copy of fn and
  // of what fn captured.
  return [fn = std::move(fn)](const HttpExchangePtr& exchange) { exchange->respond(fn(exchange->request())); };
}

Router build_lan_router(const LanServerState& state) {
  Router router;
  // Made per router rather than per request, so each server run starts with a fresh count.
  auto throttle = std::make_shared<PairThrottle>();

  // Registration order matters only among routes of one path.
  add_companion_routes(router);
  router.add("GET", "/api/lan/health", RequestBody::none,
             answer_with([](const HttpRequest&) { return handle_lan_health(); }));
  router.add("GET", "/api/lan/diagnostics", RequestBody::none,
             answer_with([state](const HttpRequest&) { return handle_lan_diagnostics(state); }));
  router.add("GET", "/api/lan/bootstrap", RequestBody::none,
             answer_with([state](const HttpRequest&) { return handle_lan_bootstrap(state); }));
  // The throttle is captured as a shared_ptr, so every copy of this handler sees the same failure
  // count.
  router.add("POST", "/api/lan/pair", RequestBody::json,
             answer_with([state, throttle](const HttpRequest& request) {
               return handle_lan_pair(state, *throttle, request);
             }));
  router.add("GET", "/api/lan/me", RequestBody::none,
             answer_with([state](const HttpRequest& request) { return handle_lan_me(state, request); }));
  add_lan_data_routes(router, state);
  router.add("GET", "/companion", RequestBody::none,
             answer_with([state](const HttpRequest&) { return serve_lan_status_page(state); }));
  return router;
}

}  // namespace quorix_telu
