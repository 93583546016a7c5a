/*
 * Finds the first request header whose name matches, with ASCII letters compared
 * case-insensitively; returns null when none matches.
 */
#include "lan/http/http_exchange.hpp"

namespace quorix_telu {

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      char a = key[i], b = name[i];
      // Adding 32 lowers 'A'..'Z' to 'a'..'z'; every other byte compares as it is.
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
      same = a == b;
    }
    if (same) return &value;
  }
  return nullptr;
}

}  // namespace quorix_telu
