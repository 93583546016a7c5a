#pragma once
// The business documents the benchmarks grow along: `make bench` writes the 3,000- and
// 10,000-invoice documents of web/e2e/bench/business-document.mjs to files and names them in
// QT_BENCH_DOCUMENTS (paths separated by ':'). A benchmark run by hand without it skips them.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quorix_telu::bench {

struct BusinessDocument {
  std::string name;  // "3000 invoices", from the text itself
  std::string text;
};

inline std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

inline std::vector<BusinessDocument> business_documents() {
  std::vector<BusinessDocument> documents;
  const char* list = std::getenv("QT_BENCH_DOCUMENTS");
  std::string_view rest = list ? list : "";
  while (!rest.empty()) {
    const auto end = rest.find(':');
    const std::string path(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string text(std::istreambuf_iterator<char>(in), {});
    // Every invoice has exactly one invoice number.
    const std::string name = std::to_string(count_of(text, "\"invoiceNumber\":")) + " invoices";
    documents.push_back({name, std::move(text)});
  }
  return documents;
}

// What a reader needs beside each figure: the document and its size.
inline std::string size_label(const BusinessDocument& document) {
  char megabytes[32];
  std::snprintf(megabytes, sizeof megabytes, "%.2f MB", static_cast<double>(document.text.size()) / 1e6);
  return document.name + ", " + megabytes;
}

}  // namespace quorix_telu::bench
