/*
 * Reads the stored JSON document only through lookups that return fallbacks, never throw: member
 * yields null for a non-object or a missing key, and text_member and amount_member also check the
 * value's type. The client name map is built from "clients" and fills each summary's client name.
 * The list counts unpaid invoices by remaining amount. The detail is the first invoice with a
 * matching id, returned as a pointer into the document. The reply bodies are written by hand with
 * a fixed member order.
 */
#include "lan/api/invoice_summaries.hpp"

#include "lan/json/json_writer.hpp"

namespace quorix_telu {
namespace {

constexpr const char* kFallbackClientName = "Client";
// A remaining amount above 0.0001 counts as unpaid, so a rounding leftover such as 0.00005 does
// not.
constexpr double kUnpaidThreshold = 0.0001;

// Callers pass any JSON value, so a non-object or a missing key simply gives null.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const nlohmann::json& object, const char* key) {
  const auto* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

double amount_member(const nlohmann::json& object, const char* key) {
  const auto* value = member(object, key);
  // Any JSON number, integer or float, becomes a double; a numeric string such as "12.5" gives 0.
  return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
}

std::string name_for(const ClientNameMap& names, const std::string& client_id) {
  auto it = names.find(client_id);
  // An unknown id, the empty one included, gets the name "Client".
  return it == names.end() ? kFallbackClientName : it->second;
}

}  // namespace

ClientNameMap build_client_name_map(const nlohmann::json& document) {
  ClientNameMap names;
  const auto* clients = member(document, "clients");
  if (clients == nullptr || !clients->is_array()) return names;
  for (const auto& client : *clients) {
    auto id = text_member(client, "id");
    // A client without a text id is skipped; a missing or non-text fullName becomes "Client".
    if (!id) continue;
    // insert_or_assign lets a later client with the same id replace an earlier one.
    names.insert_or_assign(std::move(*id), text_member(client, "fullName").value_or(kFallbackClientName));
  }
  return names;
}

std::optional<LanInvoiceSummary> invoice_summary_from_value(const nlohmann::json& invoice, const ClientNameMap& names) {
  auto id = text_member(invoice, "id");
  if (!id) return std::nullopt;
  LanInvoiceSummary summary;
  summary.id = std::move(*id);
  // Missing text fields become empty strings, but dueDate stays absent and is later written as
  // null.
  summary.invoice_number = text_member(invoice, "invoiceNumber").value_or("");
  summary.issue_date = text_member(invoice, "issueDate").value_or("");
  summary.due_date = text_member(invoice, "dueDate");
  summary.client_id = text_member(invoice, "clientId").value_or("");
  summary.client_name = name_for(names, summary.client_id);
  summary.total = amount_member(invoice, "total");
  summary.paid_amount = amount_member(invoice, "paidAmount");
  summary.remaining_amount = amount_member(invoice, "remainingAmount");
  // The status defaults to "unpaid" and is never checked against the remaining amount.
  summary.payment_status = text_member(invoice, "paymentStatus").value_or("unpaid");
  return summary;
}

std::vector<LanInvoiceSummary> collect_invoice_summaries(const nlohmann::json& invoices, const ClientNameMap& names) {
  std::vector<LanInvoiceSummary> summaries;
  // A non-array gives an empty list; elements without a text id are dropped.
  if (!invoices.is_array()) return summaries;
  summaries.reserve(invoices.size());
  for (const auto& invoice : invoices) {
    if (auto summary = invoice_summary_from_value(invoice, names)) {
      summaries.push_back(std::move(*summary));
    }
  }
  return summaries;
}

LanInvoiceList build_invoice_list(const nlohmann::json& document) {
  LanInvoiceList list;
  const auto names = build_client_name_map(document);
  if (const auto* invoices = member(document, "invoices")) {
    list.invoices = collect_invoice_summaries(*invoices, names);
  }
  // Only kept summaries are counted: five elements, one lacking a text id, give 4.
  list.total_count = list.invoices.size();
  for (const auto& summary : list.invoices) {
    if (summary.remaining_amount > kUnpaidThreshold) ++list.unpaid_count;
  }
  return list;
}

std::optional<LanInvoiceDetail> find_invoice_detail(const nlohmann::json& document, std::string_view invoice_id) {
  const auto* invoices = member(document, "invoices");
  if (invoices == nullptr || !invoices->is_array()) return std::nullopt;
  for (const auto& invoice : *invoices) {
    const auto* id = member(invoice, "id");
    // The id is compared exactly; a numeric id 7 never matches "7".
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>() != invoice_id) {
      continue;
    }
    // The detail names the client only for a text `clientId`, unlike the summary.
    auto client_id = text_member(invoice, "clientId");
    std::string client_name = kFallbackClientName;
    if (client_id) {
      // The name map is built only for the matching invoice, and only when its clientId is text.
      const auto names = build_client_name_map(document);
      client_name = name_for(names, *client_id);
    }
    // The pointer refers into document, which must outlive the detail until it is serialised.
    return LanInvoiceDetail{&invoice, std::move(client_name)};
  }
  return std::nullopt;
}

namespace {

void append_summary(std::string& out, const LanInvoiceSummary& s) {
  out += "{\"id\":";
  append_json_string(out, s.id);
  out += ",\"invoiceNumber\":";
  append_json_string(out, s.invoice_number);
  out += ",\"issueDate\":";
  append_json_string(out, s.issue_date);
  out += ",\"dueDate\":";
  // An absent due date is written as null, not left out.
  if (s.due_date) {
    append_json_string(out, *s.due_date);
  } else {
    out += "null";
  }
  out += ",\"clientId\":";
  append_json_string(out, s.client_id);
  out += ",\"clientName\":";
  append_json_string(out, s.client_name);
  out += ",\"total\":";
  append_json_double(out, s.total);
  out += ",\"paidAmount\":";
  append_json_double(out, s.paid_amount);
  out += ",\"remainingAmount\":";
  append_json_double(out, s.remaining_amount);
  out += ",\"paymentStatus\":";
  append_json_string(out, s.payment_status);
  out += '}';
}

}  // namespace

std::string invoice_list_json(const LanInvoiceList& list) {
  std::string out = "{\"totalCount\":" + std::to_string(list.total_count) +
                    ",\"unpaidCount\":" + std::to_string(list.unpaid_count) + ",\"invoices\":[";
  for (std::size_t i = 0; i < list.invoices.size(); ++i) {
    if (i > 0) out += ',';
    append_summary(out, list.invoices[i]);
  }
  out += "]}";
  return out;
}

std::string invoice_detail_json(const LanInvoiceDetail& detail) {
  std::string out = "{\"invoice\":";
  // The whole stored invoice object is copied into the reply as it is.
  append_json(out, *detail.invoice);
  out += ",\"clientName\":";
  append_json_string(out, detail.client_name);
  out += '}';
  return out;
}

}  // namespace quorix_telu
