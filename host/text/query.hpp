#pragma once
// The pieces of a URL's query string, split on "&" and then on the first "=", undecoded.

#include <optional>
#include <string_view>
#include <vector>

namespace quorix_telu {

struct QueryPiece {
  std::string_view name;
  std::optional<std::string_view> value;  // none: the piece has no "="
};

// In order; "a&&b" has an empty piece between a and b, and a trailing "&" adds none.
inline std::vector<QueryPiece> split_query(std::string_view query) {
  std::vector<QueryPiece> pieces;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      pieces.push_back({piece, std::nullopt});
    } else {
      pieces.push_back({piece.substr(0, equals), piece.substr(equals + 1)});
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pieces;
}

}  // namespace quorix_telu
