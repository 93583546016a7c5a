#include "lan/api/data_routes.hpp"

#include "lan/api/event_stream.hpp"
#include "lan/api/invoices_api.hpp"
#include "lan/api/state_api.hpp"
#include "lan/api/state_preparer.hpp"

namespace quorix_telu {
namespace {

// A handler that answers at once with what `fn` makes of the request.
template <class Fn>
RouteHandler answering(const LanServerState& state, Fn fn) {
  return [state, fn](const HttpExchangePtr& exchange) {
    exchange->respond(fn(state, exchange->request()));
  };
}

}  // namespace

void add_lan_data_routes(Router& router, const LanServerState& state, const std::shared_ptr<TokenStreams>& streams) {
  router.add("GET", "/api/lan/events", RequestBody::none, [state, streams](const HttpExchangePtr& exchange) {
    handle_lan_events(state, *streams, exchange);
  });
  // The route holds the preparer, so it lives as long as the server's routes.
  auto preparer = std::make_shared<StatePreparer>(state);
  router.add("GET", "/api/lan/state", RequestBody::none, [state, preparer](const HttpExchangePtr& exchange) {
    exchange->respond(handle_get_lan_state(state, exchange->request()));
  });
  router.add("PUT", "/api/lan/state", RequestBody::json_as_sorted_text, answering(state, handle_put_lan_state),
             Access::token);
  router.add("GET", "/api/lan/invoices", RequestBody::none, answering(state, handle_lan_invoices));
  router.add("GET", "/api/lan/invoices/:invoiceId", RequestBody::none,
             answering(state, handle_lan_invoice_detail));
}

}  // namespace quorix_telu
