#include "lan/api/lan_credentials.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lan/http/http_refusals.hpp"
#include "text/ascii.hpp"
#include "text/text_rules.hpp"

namespace quorix_telu {
namespace {

// The `token` query parameter, absent when the query names none; nothing (a refusal) when it
// names it twice.
std::optional<std::optional<std::string>> query_token(std::string_view query) {
  std::optional<std::string> token;
  for (auto& [name, value] : parse_query_pairs(query)) {
    if (name != "token") continue;
    if (token) return std::nullopt;
    token = std::move(value);
  }
  return token;
}

// The token an `authorization` header presents by the Bearer rule, blanks around it removed;
// nothing when the header is missing or not of that form.
std::optional<std::string_view> presented_bearer_token(const HttpRequest& request) {
  const std::string* value = request.header("authorization");
  if (value == nullptr) return std::nullopt;
  for (const char c : *value) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return std::nullopt;
  }
  const std::string_view text(*value);
  const auto space = text.find(' ');
  if (space == std::string_view::npos || !ascii::iequals(text.substr(0, space), "bearer")) return std::nullopt;
  std::string_view presented = text.substr(space + 1);
  while (!presented.empty() && (presented.front() == ' ' || presented.front() == '\t')) presented.remove_prefix(1);
  while (!presented.empty() && (presented.back() == ' ' || presented.back() == '\t')) presented.remove_suffix(1);
  return presented;
}

Credentials shown(std::string token) { return Credentials{true, std::move(token), {}}; }
Credentials refused(HttpResponse refusal) { return Credentials{false, {}, std::move(refusal)}; }

// `presented` checked against the held token; absent or empty counts as wrong.
Credentials check_token(const LanServerState& state, std::optional<std::string_view> presented) {
  if (!presented) return refused(HttpResponse::empty(401));
  auto auth = state.auth->lock();
  if (!auth) return refused(HttpResponse::empty(500));
  const auto& held = (*auth)->token;
  if (!held || held->empty() || !constant_time_equals(*held, *presented)) return refused(HttpResponse::empty(401));
  return shown(std::string(*presented));
}

}  // namespace

Credentials lan_request_credentials(const LanServerState& state, const HttpRequest& request, Access access) {
  if (access == Access::token_or_query) {
    const auto query = query_token(request.query);
    if (!query) return refused(refuse_query("duplicate field `token`"));
    const std::string presented = trim_unicode_whitespace(query->value_or(""));
    if (!presented.empty()) {
      Credentials by_query = check_token(state, presented);
      // A wrong or stale query token leaves the header to decide.
      if (by_query.shown || by_query.refusal.status == 500) return by_query;
    }
  }
  return check_token(state, presented_bearer_token(request));
}

bool is_current_lan_token(const LanServerState& state, std::string_view token) {
  auto auth = state.auth->lock();
  if (!auth) return false;
  const auto& held = (*auth)->token;
  return held && !held->empty() && constant_time_equals(*held, token);
}

}  // namespace quorix_telu
