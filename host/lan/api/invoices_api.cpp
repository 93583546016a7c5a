#include "lan/api/invoices_api.hpp"

#include "lan/api/invoice_summaries.hpp"
#include "lan/api/pairing_api.hpp"
#include "lan/api/state_api.hpp"

namespace quorix_telu {

HttpResponse handle_lan_invoices(const LanServerState& state, const HttpRequest& request) {
  if (int refused = authorize_lan_request(state, request.headers); refused != 0) {
    return HttpResponse::empty(static_cast<unsigned>(refused));
  }
  auto document = load_state_value(state);
  if (!document) return HttpResponse::empty(500);
  return HttpResponse::json(invoice_list_json(build_invoice_list(*document)));
}

HttpResponse handle_lan_invoice_detail(const LanServerState& state, const HttpRequest& request) {
  if (int refused = authorize_lan_request(state, request.headers); refused != 0) {
    return HttpResponse::empty(static_cast<unsigned>(refused));
  }
  auto document = load_state_value(state);
  if (!document) return HttpResponse::empty(500);
  auto id = request.params.find("invoiceId");
  if (id == request.params.end()) return HttpResponse::empty(404);
  auto detail = find_invoice_detail(*document, id->second);
  if (!detail) return HttpResponse::empty(404);
  return HttpResponse::json(invoice_detail_json(*detail));
}

}  // namespace quorix_telu
