#include <memory>

#include "lan/api/companion_routes.hpp"
#include "lan/api/data_routes.hpp"
#include "lan/api/event_stream.hpp"
#include "lan/api/health_api.hpp"
#include "lan/api/lan_routes.hpp"
#include "lan/api/pair_throttle.hpp"
#include "lan/api/pairing_api.hpp"
#include "lan/api/status_page.hpp"

namespace quorix_telu {
namespace {

// Whether a request head shows the current token: in the Bearer header, or in the query as
// the event stream takes it.
unsigned lan_request_credentials(const LanServerState& state, const HttpRequest& request) {
  const int bearer = authorize_lan_request(state, request.headers);
  if (bearer != 401 || request.query.find("token") == std::string::npos) return static_cast<unsigned>(bearer);
  auto query = read_lan_events_query(request.query);
  if (!query.query) return 401;
  const auto matched = lan_query_token_matches(state, query.query->token);
  if (!matched) return 500;
  return *matched ? 0 : 401;
}

}  // namespace

// Handlers that answer at once; the router hands each its own copy of the state.
template <class Fn>
RouteHandler answer_with(Fn fn) {
  return [fn = std::move(fn)](const HttpExchangePtr& exchange) { exchange->respond(fn(exchange->request())); };
}

Router build_lan_router(const LanServerState& state) {
  Router router;
  router.set_credential_check([state](const HttpRequest& request) { return lan_request_credentials(state, request); });
  auto throttle = std::make_shared<PairThrottle>();
  auto streams = std::make_shared<TokenStreams>();

  // Registration order matters only among routes of one path.
  add_companion_routes(router);
  router.add("GET", "/api/lan/health", RequestBody::none,
             answer_with([](const HttpRequest&) { return handle_lan_health(); }));
  router.add("GET", "/api/lan/diagnostics", RequestBody::none,
             answer_with([state](const HttpRequest&) { return handle_lan_diagnostics(state); }));
  router.add("GET", "/api/lan/bootstrap", RequestBody::none,
             answer_with([state](const HttpRequest&) { return handle_lan_bootstrap(state); }));
  router.add("POST", "/api/lan/pair", RequestBody::json,
             answer_with([state, throttle, streams](const HttpRequest& request) {
               return handle_lan_pair(state, *throttle, *streams, request);
             }));
  router.add("GET", "/api/lan/me", RequestBody::none,
             answer_with([state](const HttpRequest& request) { return handle_lan_me(state, request); }));
  add_lan_data_routes(router, state, streams);
  router.add("GET", "/companion", RequestBody::none,
             answer_with([state](const HttpRequest&) { return serve_lan_status_page(state); }));
  return router;
}

}  // namespace quorix_telu
