#pragma once
// Reads one JSON value from a request body or a stored text.
//
// - Only the first complete value counts; whatever follows it is not examined.
// - Arrays and objects nested 128 levels deep or more are refused.
// - Numbers: integers stay integers (signed or unsigned 64-bit), others become doubles; a
//   number too large for a double is refused.
// - The error text is one line and never quotes the input, so it can go back to a client.

#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorix_telu {

inline constexpr std::size_t kJsonMaxDepth = 128;

struct JsonReadResult {
  bool ok = false;
  nlohmann::json value;
  std::string error;                        // set when !ok
  std::set<std::string> repeated_top_keys;  // keys given more than once in a top-level object
};

JsonReadResult read_json_value(std::string_view text);

}  // namespace quorix_telu
