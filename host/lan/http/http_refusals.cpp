/*
 * Builds the plain-text refusals the HTTP layer sends before any handler runs, along with the
 * checks and decoders that lead to them. is_json_content_type first rejects control bytes. It then
 * reads the type/subtype essence and each ';' parameter with the token and quoted-string helpers,
 * and only then tests for application/json or a +json suffix. percent_decode_utf8 refuses a
 * decoded result that is not UTF-8, while parse_query_pairs replaces such bytes with U+FFFD.
 */
#include "lan/http/http_refusals.hpp"

#include <string>

#include "text/ascii.hpp"
#include "text/percent.hpp"
#include "text/query.hpp"
#include "text/utf8.hpp"

namespace quorix_telu {
namespace {

bool is_token_char(char c) {
  if (c >= '0' && c <= '9') return true;
  // OR-ing 0x20 folds 'A'..'Z' onto 'a'..'z', so one range test admits letters of either case.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!is_token_char(c)) return false;
  return true;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A parameter is token=token or token="quoted": charset=utf-8 and charset="utf-8" pass, while
// charset= and =utf-8 fail.
bool is_parameter(std::string_view param) {
  const auto eq = param.find('=');
  if (eq == std::string_view::npos || !is_token(param.substr(0, eq))) return false;
  const std::string_view value = param.substr(eq + 1);
  if (is_token(value)) return true;
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    // A backslash escapes the byte after it, so an inner \" does not end the quoted value, but a
    // bare inner quote rejects it.
    if (value[i] == '\\')
      ++i;
    else if (value[i] == '"')
      return false;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8::sequence_length(s, i);
    // A byte that starts no valid sequence becomes one U+FFFD, and the scan moves on by one byte,
    // so "a\xFFb" comes out as a, U+FFFD, b.
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s, i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace

bool is_json_content_type(const std::string* value) {
  if (value == nullptr) return false;
  for (const char c : *value) {
    const auto b = static_cast<unsigned char>(c);
    // Any control or non-ASCII byte fails the whole value; tab passes, since trim_blanks treats it
    // as a blank.
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return false;
  }
  std::string_view rest(*value);
  const auto semi = rest.find(';');
  const std::string_view essence = trim_blanks(rest.substr(0, semi));
  const auto slash = essence.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view type = essence.substr(0, slash);
  const std::string_view subtype = essence.substr(slash + 1);
  if (!is_token(type) || !is_token(subtype)) return false;
  if (semi != std::string_view::npos) {
    std::string_view params = rest.substr(semi + 1);
    while (true) {
      const auto next = params.find(';');
      const std::string_view param = trim_blanks(params.substr(0, next));
      // Empty pieces are skipped, so "application/json;" and "application/json; ;charset=utf-8"
      // still pass.
      if (!param.empty() && !is_parameter(param)) return false;
      if (next == std::string_view::npos) break;
      params.remove_prefix(next + 1);
    }
  }
  if (!ascii::iequals(type, "application")) return false;
  if (ascii::iequals(subtype, "json")) return true;
  // The size test needs at least one byte before "+json": application/vnd.api+json passes, while a
  // subtype of exactly "+json" passes is_token but fails here.
  return subtype.size() > 5 && ascii::iequals(subtype.substr(subtype.size() - 5), "+json");
}

HttpResponse refuse_content_type() {
  return HttpResponse::text(415, "Expected request with `Content-Type: application/json`");
}

HttpResponse refuse_body_too_large() {
  return HttpResponse::text(413, "Failed to buffer the request body: length limit exceeded");
}

HttpResponse refuse_unreadable_body(std::string_view reason) {
  return HttpResponse::text(400, "Failed to buffer the request body: " + std::string(reason));
}

HttpResponse refuse_json_syntax(std::string_view description) {
  return HttpResponse::text(400, "Failed to parse the request body as JSON: " + std::string(description));
}

HttpResponse refuse_json_shape(std::string_view description) {
  return HttpResponse::text(422,
                            "Failed to deserialize the JSON body into the target type: " + std::string(description));
}

HttpResponse refuse_query(std::string_view message) {
  return HttpResponse::text(400, "Failed to deserialize query string: " + std::string(message));
}

HttpResponse refuse_path_param(std::string_view name) {
  return HttpResponse::text(400, "Invalid URL: Invalid UTF-8 in `" + std::string(name) + "`");
}

HttpResponse refuse_host() {
  return HttpResponse::text(421, "Misdirected request: the Host header does not name this server");
}

HttpResponse refuse_busy() {
  HttpResponse response = HttpResponse::text(503, "Too many request bodies in progress; try again shortly");
  response.headers.emplace_back("Retry-After", "1");
  return response;
}

std::optional<std::string> percent_decode_utf8(std::string_view text) {
  std::string decoded = percent_decode(text, false);
  // The check runs on the decoded bytes, so "%FF" fails even though the raw text is plain ASCII.
  if (!utf8::is_valid(decoded)) return std::nullopt;
  return decoded;
}

std::vector<std::pair<std::string, std::string>> parse_query_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const QueryPiece& piece : split_query(query)) {
    // A piece with neither a name nor '=' is dropped, while "=x" keeps its empty name and "a" gets
    // an empty value through value_or.
    if (piece.name.empty() && !piece.value) continue;  // "&&"
    out.emplace_back(to_utf8_lossy(percent_decode(piece.name, true)),
                     to_utf8_lossy(percent_decode(piece.value.value_or(std::string_view{}), true)));
  }
  return out;
}

}  // namespace quorix_telu
