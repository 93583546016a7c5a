#include "lan/api/pairing_api.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "lan/api/pairing_secrets.hpp"
#include "lan/http/http_refusals.hpp"
#include "lan/json/json_writer.hpp"
#include "text/text_rules.hpp"

namespace quorix_telu {
namespace {

struct PairRequest {
  std::string code;
  std::string pin;
};

// Reads {"code": "...", "pin": "..."} or ["code", "pin"]; an error response otherwise.
std::variant<PairRequest, HttpResponse> read_pair_request(const HttpRequest& request) {
  const nlohmann::json& body = request.json;
  if (body.is_object()) {
    PairRequest out;
    for (const char* field : {"code", "pin"}) {
      if (request.repeated_json_keys.count(field))
        return refuse_json_shape(std::string("duplicate field `") + field + "`");
      const auto it = body.find(field);
      if (it == body.end()) return refuse_json_shape(std::string("missing field `") + field + "`");
      if (!it->is_string())
        return refuse_json_shape(std::string("invalid type for `") + field + "`, expected a string");
      (std::string_view(field) == "code" ? out.code : out.pin) = it->get<std::string>();
    }
    return out;
  }
  if (body.is_array()) {
    // Read by position: each element is checked as it is reached, and only after the code
    // and the PIN is the array expected to end.
    for (std::size_t i = 0; i < body.size() && i < 2; ++i)
      if (!body[i].is_string()) return refuse_json_shape("invalid type in array, expected strings");
    if (body.size() < 2)
      return refuse_json_shape("invalid length " + std::to_string(body.size()) + ", expected an array of code and pin");
    if (body.size() > 2) return refuse_json_syntax("trailing elements after code and pin");
    return PairRequest{body[0].get<std::string>(), body[1].get<std::string>()};
  }
  return refuse_json_shape("invalid type, expected an object with `code` and `pin`");
}

HttpResponse too_many_attempts(std::chrono::seconds wait) {
  HttpResponse response = HttpResponse::empty(429);
  response.headers.emplace_back("retry-after", std::to_string(wait.count()));
  return response;
}

// Lets the desktop's panel show that pairing is being refused. Failures record their counts
// after leaving the throttle, so two may arrive out of order: the larger values stand. A
// broken status lock only skips this.
void record_refused_pairing(const LanServerState& state, const PairThrottle::Outcome& outcome) {
  auto status = state.status->lock();
  if (!status) return;
  LanServerStatus& s = **status;
  s.failed_pairings = std::max(s.failed_pairings, outcome.failures_total);
  if (outcome.block_began) {
    const std::uint64_t until = unix_millis_now() + static_cast<std::uint64_t>(outcome.block_began->count());
    s.pairing_blocked_until = std::max(s.pairing_blocked_until.value_or(0), until);
  }
}

}  // namespace

HttpResponse handle_lan_pair(const LanServerState& state, PairThrottle& throttle, TokenStreams& streams,
                             const HttpRequest& request) {
  auto parsed = read_pair_request(request);
  if (auto* refusal = std::get_if<HttpResponse>(&parsed)) return std::move(*refusal);
  const auto& pair = std::get<PairRequest>(parsed);
  const std::string code = trim_unicode_whitespace(pair.code);
  const std::string pin = trim_unicode_whitespace(pair.pin);

  std::string token;
  const auto outcome = throttle.attempt([&] {
    auto auth = state.auth->lock();
    if (!auth) return PairThrottle::Check::failed;
    // Both checks always run, so the time taken does not tell which one failed. An empty
    // stored code or PIN (no server, or one stopping) never pairs.
    const bool code_ok = constant_time_equals((*auth)->pair_code, code);
    const bool pin_ok = constant_time_equals((*auth)->pin, pin);
    if (!code_ok || !pin_ok || (*auth)->pair_code.empty() || (*auth)->pin.empty())
      return PairThrottle::Check::mismatched;
    token = new_lan_token();
    (*auth)->token = token;
    return PairThrottle::Check::matched;
  });

  using Kind = PairThrottle::Outcome::Kind;
  switch (outcome.kind) {
    case Kind::blocked: return too_many_attempts(outcome.retry_after);
    case Kind::failed: return HttpResponse::empty(500);
    case Kind::mismatched: record_refused_pairing(state, outcome); return HttpResponse::empty(401);
    case Kind::matched: break;
  }
  streams.keep_only(token);
  if (auto status = state.status->lock()) (*status)->token_issued = true;

  JsonRecordWriter reply;
  reply.text("token", token);
  return HttpResponse::json(std::move(reply).finish());
}

HttpResponse handle_lan_me() { return HttpResponse::json(R"({"authenticated":true})"); }

HttpResponse handle_lan_bootstrap(const LanServerState& state) {
  bool held;
  {
    auto auth = state.auth->lock();
    if (!auth) return HttpResponse::empty(500);
    held = (*auth)->token.has_value();
  }
  JsonRecordWriter reply;
  reply.boolean("requiresPairing", !held).boolean("tokenIssued", held);
  return HttpResponse::json(std::move(reply).finish());
}

}  // namespace quorix_telu
