#pragma once
// A document shaped like the desktop's (clients, services, invoices with lines and payments,
// keys in the desktop's own order) and just under the 2 MiB body limit.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace quorix_telu::bench {

inline std::string sample_document(std::size_t max_bytes = 2'090'000) {
  nlohmann::ordered_json doc;
  doc["version"] = 1;
  doc["settings"] = {{"businessName", "Quorix Telu"}, {"invoicePrefix", "FAC"}, {"city", "Rabat"}};
  doc["clients"] = nlohmann::ordered_json::array();
  for (int i = 0; i < 300; ++i) {
    doc["clients"].push_back({{"id", "client-" + std::to_string(100000 + i)},
                              {"fullName", "Client numéro " + std::to_string(i)},
                              {"phone", "06" + std::to_string(10000000 + i)},
                              {"city", "Casablanca"},
                              {"address", "12 rue des Orangers"},
                              {"createdAt", "2024-01-05T10:00:00.000Z"}});
  }
  doc["services"] = nlohmann::ordered_json::array();
  doc["invoices"] = nlohmann::ordered_json::array();
  doc["nextInvoiceNumber"] = 1;
  // Counted as we go: dumping the whole document per invoice would be quadratic.
  std::size_t size = doc.dump().size() + 16;
  for (int n = 0;; ++n) {
    nlohmann::ordered_json invoice = {{"id", "inv-" + std::to_string(500000 + n)},
                                      {"invoiceNumber", "FAC-2024-" + std::to_string(1000 + n)},
                                      {"clientId", "client-" + std::to_string(100000 + n % 300)},
                                      {"issueDate", "2024-03-14"},
                                      {"lineItems", nlohmann::ordered_json::array()},
                                      {"payments", nlohmann::ordered_json::array()},
                                      {"invoiceImages", nlohmann::ordered_json::array()},
                                      {"totalHT", 1250.5},
                                      {"tvaAmount", 0},
                                      {"total", 1250.5},
                                      {"paidAmount", 250.25},
                                      {"remainingAmount", 1000.25},
                                      {"paymentStatus", "partial"},
                                      {"isSeen", true},
                                      {"createdAt", "2024-03-14T09:30:00.000Z"},
                                      {"updatedAt", "2024-03-14T09:30:00.000Z"}};
    for (int line = 0; line < 3; ++line) {
      invoice["lineItems"].push_back({{"id", "line-" + std::to_string(n * 10 + line)},
                                      {"description", "Prestation de service"},
                                      {"priceExpression", "2*150+40"},
                                      {"price", 340},
                                      {"qty", 1.5}});
    }
    invoice["payments"].push_back({{"id", "pay-" + std::to_string(n)},
                                   {"invoiceId", "inv-" + std::to_string(500000 + n)},
                                   {"amount", 250.25},
                                   {"method", "cash"},
                                   {"createdAt", "2024-03-15T09:30:00.000Z"}});
    auto piece = invoice.dump();
    if (size + piece.size() + 1 > max_bytes) break;
    size += piece.size() + 1;
    doc["invoices"].push_back(std::move(invoice));
    doc["nextInvoiceNumber"] = n + 2;
  }
  return doc.dump();
}

// What every benchmark that writes the document says of its writes.
inline constexpr const char* kRealEditLabel = "each write changes the text's length, as a real edit does";

// Makes the document's next edit. A real edit changes the text's length (a line added, a
// name retyped), and a row whose length changes is rewritten whole by SQLite, where bytes
// changed in place rewrite only the few pages that hold them. So each call writes the
// business name afresh with a length different from the previous call's.
inline void vary_document(std::string& document, unsigned n) {
  static const std::string key = "\"businessName\":\"";
  const auto start = document.find(key);
  if (start == std::string::npos) return;
  const auto value = start + key.size();
  const auto end = document.find('"', value);
  document.replace(value, end - value, "Quorix Telu " + std::to_string(n) + std::string(n % 13, '.'));
}

}  // namespace quorix_telu::bench
