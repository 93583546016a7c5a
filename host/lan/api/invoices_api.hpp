#pragma once
// GET /api/lan/invoices and GET /api/lan/invoices/:invoiceId: read-only overviews of the
// stored document, read afresh on every request. Reached only with the current token (the
// routes' access).

#include "lan/http/http_exchange.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

HttpResponse handle_lan_invoices(const LanServerState& state);

// `request.params` holds the percent-decoded "invoiceId".
HttpResponse handle_lan_invoice_detail(const LanServerState& state, const HttpRequest& request);

}  // namespace quorix_telu
