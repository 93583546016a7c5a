#include "lan/api/routes.hpp"

#include <memory>
#include <string>
#include <type_traits>

#include "lan/api/companion_api.hpp"
#include "lan/api/event_stream.hpp"
#include "lan/api/health_api.hpp"
#include "lan/api/invoices_api.hpp"
#include "lan/api/lan_credentials.hpp"
#include "lan/api/pair_throttle.hpp"
#include "lan/api/pairing_api.hpp"
#include "lan/api/served_revisions.hpp"
#include "lan/api/state_api.hpp"
#include "lan/api/state_preparer.hpp"
#include "lan/api/status_page.hpp"
#include "lan/api/token_streams.hpp"

namespace quorix_telu {
namespace {

// A handler that answers at once with `fn(bound..., request)`, or `fn(bound...)` when `fn`
// reads nothing of the request. Each route keeps its own copies of `bound`.
template <class Fn, class... Bound>
RouteHandler answer(Fn fn, Bound... bound) {
  return [fn, bound...](const HttpExchangePtr& exchange) {
    if constexpr (std::is_invocable_v<const Fn&, const Bound&...>) {
      exchange->respond(fn(bound...));
    } else {
      exchange->respond(fn(bound..., exchange->request()));
    }
  };
}

struct LanRoute {
  const char* method;
  const char* pattern;
  RequestBody body;
  Access access;
  RouteHandler handler;
};

}  // namespace

Router build_lan_router(const LanServerState& state) {
  Router router;
  router.set_credential_check(
      [state](const HttpRequest& request, Access access) { return lan_request_credentials(state, request, access); });
  auto throttle = std::make_shared<PairThrottle>();
  // The server run's open event streams, which a pairing ends.
  auto streams = std::make_shared<TokenStreams>();
  // Makes the phone's copy on each change, then passes the notice on to the event streams.
  auto preparer = std::make_shared<StatePreparer>(state);
  // What the token last read or wrote: its writes that name no revision are checked against it.
  auto served = std::make_shared<ServedRevisions>();

  constexpr auto none = RequestBody::none;
  constexpr auto open = Access::open;
  // The token in the Bearer header; the event stream also takes it in the query, as a
  // browser's EventSource cannot set headers. The server checks it on the head: a handler of
  // these routes runs only with the token, and finds it in `request.token`.
  constexpr auto token = Access::token;
  constexpr auto token_or_query = Access::token_or_query;
  const LanRoute routes[] = {
      // The companion's page and files: fixed bytes, no token needed.
      {"GET", "/", none, open, answer(serve_companion_page)},
      {"GET", "/manifest.webmanifest", none, open, answer(serve_manifest)},
      {"GET", "/sw.js", none, open, answer(serve_service_worker)},
      {"GET", "/favicon.svg", none, open, answer(serve_favicon)},
      {"GET", "/apple-touch-icon.png", none, open, answer(serve_apple_touch_icon)},
      {"GET", "/pwa/icon/:filename", none, open,
       answer([](const HttpRequest& request) { return serve_pwa_icon(request.params.at("filename")); })},
      // Health and pairing.
      {"GET", "/api/lan/health", none, open, answer(handle_lan_health)},
      {"GET", "/api/lan/diagnostics", none, open, answer(handle_lan_diagnostics, state)},
      {"GET", "/api/lan/bootstrap", none, open, answer(handle_lan_bootstrap, state)},
      {"POST", "/api/lan/pair", RequestBody::json, open, answer([state, throttle, streams](const HttpRequest& request) {
         return handle_lan_pair(state, *throttle, *streams, request);
       })},
      {"GET", "/api/lan/me", none, token, answer(handle_lan_me)},
      // The change notices (the one reply that streams), the document and the invoices.
      {"GET", "/api/lan/events", none, token_or_query,
       [state, streams, preparer](const HttpExchangePtr& exchange) {
         handle_lan_events(state, *streams, preparer->notices(), exchange);
       }},
      {"GET", "/api/lan/state", none, token,
       answer([state, served](const HttpRequest& request) { return handle_get_lan_state(state, *served, request); })},
      {"PUT", "/api/lan/state", RequestBody::json_as_sorted_text, token,
       answer([state, served](const HttpRequest& request) { return handle_put_lan_state(state, *served, request); })},
      {"GET", "/api/lan/invoices", none, token, answer(handle_lan_invoices, state)},
      {"GET", "/api/lan/invoices/:invoiceId", none, token, answer(handle_lan_invoice_detail, state)},
      // The LAN status test page.
      {"GET", "/companion", none, open, answer(serve_lan_status_page, state)},
  };
  // Order matters only among routes of one path.
  for (const LanRoute& route : routes) router.add(route.method, route.pattern, route.body, route.handler, route.access);
  return router;
}

}  // namespace quorix_telu
