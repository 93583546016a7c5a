#pragma once
// The HTTP layer's own checks and refusals: what a client that sent an unreadable request
// gets back, before any handler runs (so also without a token).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lan/http/http_exchange.hpp"

namespace quorix_telu {

// The largest body a request may send (413 beyond, from the head when it gives the length):
// 2 MiB without the router's credentials, 32 MiB with them, as a growing business's whole
// document is one request body.
inline constexpr std::size_t kMaxRequestBodyBytes = 2'097'152;
inline constexpr std::size_t kMaxCredentialedBodyBytes = 33'554'432;

// application/json or application/<anything>+json, parameters allowed; null (no header) fails.
bool is_json_content_type(const std::string* value);

HttpResponse refuse_content_type();                             // 415
HttpResponse refuse_body_too_large();                           // 413
HttpResponse refuse_unreadable_body(std::string_view reason);   // 400
HttpResponse refuse_json_syntax(std::string_view description);  // 400
HttpResponse refuse_json_shape(std::string_view description);   // 422
HttpResponse refuse_query(std::string_view message);            // 400
HttpResponse refuse_path_param(std::string_view name);          // 400 "Invalid URL: ..."
HttpResponse refuse_host();                                     // 421: the Host names another server
HttpResponse refuse_busy();                                     // 503: no room for another body now

// %XX decoding; a '%' not followed by two hex digits stays as it is. Nothing when the result
// is not valid UTF-8.
std::optional<std::string> percent_decode_utf8(std::string_view text);

// application/x-www-form-urlencoded pairs in order: '+' is a space, %XX decoded, bytes that
// are not UTF-8 become U+FFFD. Pieces without '=' get an empty value; empty pieces are skipped.
std::vector<std::pair<std::string, std::string>> parse_query_pairs(std::string_view query);

}  // namespace quorix_telu
