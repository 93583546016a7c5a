#pragma once
// Invoice overviews derived from the stored document. Every field has a fixed fallback, so a
// document written by any client never makes these fail; nothing here touches the store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorix_telu {

struct LanInvoiceSummary {
  std::string id;
  std::string invoice_number;
  std::string issue_date;
  std::optional<std::string> due_date;
  std::string client_id;
  std::string client_name;
  double total = 0;
  double paid_amount = 0;
  double remaining_amount = 0;
  std::string payment_status;
};

struct LanInvoiceList {
  std::uint64_t total_count = 0;
  std::uint64_t unpaid_count = 0;
  std::vector<LanInvoiceSummary> invoices;
};

struct LanInvoiceDetail {
  const nlohmann::json* invoice = nullptr;  // points into the document it was found in
  std::string client_name;
};

// Client id -> display name; the last client with a given id wins.
using ClientNameMap = std::unordered_map<std::string, std::string>;

ClientNameMap build_client_name_map(const nlohmann::json& document);

// Nothing when the element is not an object with a text `id`.
std::optional<LanInvoiceSummary> invoice_summary_from_value(const nlohmann::json& invoice, const ClientNameMap& names);

std::vector<LanInvoiceSummary> collect_invoice_summaries(const nlohmann::json& invoices, const ClientNameMap& names);

LanInvoiceList build_invoice_list(const nlohmann::json& document);

// The first invoice whose `id` is exactly `invoice_id`; nothing when there is none.
std::optional<LanInvoiceDetail> find_invoice_detail(const nlohmann::json& document, std::string_view invoice_id);

// Compact reply bodies, members in the records' declared order.
std::string invoice_list_json(const LanInvoiceList& list);
std::string invoice_detail_json(const LanInvoiceDetail& detail);

}  // namespace quorix_telu
