#pragma once
// Reading the stored document's text: exactly one JSON value, white space around it allowed.
// Nesting is capped as for request bodies, so no stored text can exhaust the stack of the
// writer that answers it.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorix_telu {

inline constexpr std::size_t kMaxStoredJsonDepth = 127;

std::optional<nlohmann::json> parse_stored_json(std::string_view text);

}  // namespace quorix_telu
