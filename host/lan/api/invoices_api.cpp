/*
 * Loads the stored document on each request and turns it into the invoice list or one invoice's
 * detail. A failed load gives 500, and a missing id parameter or an unknown invoice gives 404.
 * Each successful reply is marked no-store.
 */
#include "lan/api/invoices_api.hpp"

#include <string>
#include <utility>

#include "lan/api/invoice_summaries.hpp"
#include "lan/api/state_api.hpp"

namespace quorix_telu {
namespace {

// Client names and amounts: no cache on the way or on the phone may keep a copy.
HttpResponse unstored(std::string body) {
  HttpResponse reply = HttpResponse::json(std::move(body));
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

}  // namespace

HttpResponse handle_lan_invoices(const LanServerState& state) {
  auto document = load_state_value(state);
  if (!document) return HttpResponse::empty(500);
  return unstored(invoice_list_json(build_invoice_list(*document)));
}

HttpResponse handle_lan_invoice_detail(const LanServerState& state, const HttpRequest& request) {
  auto document = load_state_value(state);
  if (!document) return HttpResponse::empty(500);
  // The parameter comes from the route's ":invoiceId" segment; if it is absent, the reply is 404.
  auto id = request.params.find("invoiceId");
  if (id == request.params.end()) return HttpResponse::empty(404);
  auto detail = find_invoice_detail(*document, id->second);
  if (!detail) return HttpResponse::empty(404);
  return unstored(invoice_detail_json(*detail));
}

}  // namespace quorix_telu
