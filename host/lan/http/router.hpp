#pragma once
// Routes on the raw request path. A pattern segment ":name" matches one whole, non-empty
// segment and hands it to the handler percent-decoded under `name`. A path no route matches
// is 404, a method its route does not take 405; a parameter that does not decode to UTF-8 is
// 400 "Invalid URL: ...". No fallback, no layers.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lan/http/http_exchange.hpp"

namespace quorix_telu {

enum class RequestBody {
  none,  // the body is not read (nor refused)
  json,  // Content-Type must be JSON; the first JSON value is read before the handler runs
  // As json, but the value is only re-written as compact sorted text (`json_text`): for a
  // handler that stores the text, a tree of values would be built only to be thrown away.
  json_as_sorted_text,
};

inline bool takes_json(RequestBody body) { return body != RequestBody::none; }

// What a route asks of a request head before its body is read or its handler runs: nothing,
// the current token in the Bearer header, or the token in the Bearer header or the `token`
// query parameter (a stream a browser opens, which cannot set headers).
enum class Access { open, token, token_or_query };

// What the credential check found on a request head, read as a route of that access reads it.
struct Credentials {
  bool shown = false;  // the head shows the current token
  std::string token;   // when shown: the token as it was shown
  // When not shown: the answer of a route that needs them (401, 500 when they cannot be
  // checked, or a one-line 400 for a query that cannot be read).
  HttpResponse refusal = HttpResponse::empty(401);
};

using CredentialCheck = std::function<Credentials(const HttpRequest&, Access)>;

using RouteHandler = std::function<void(const HttpExchangePtr&)>;

struct Route {
  std::string method;
  std::string pattern;
  RequestBody body = RequestBody::none;
  RouteHandler handler;
  std::vector<std::string> segments;
  Access access = Access::open;
};

struct RouteMatch {
  enum class Kind { found, not_found, method_not_allowed, bad_param } kind = Kind::not_found;
  const Route* route = nullptr;
  std::map<std::string, std::string> params;
  std::string bad_param_name;
};

class Router {
 public:
  void add(std::string method, std::string pattern, RequestBody body, RouteHandler handler,
           Access access = Access::open);
  RouteMatch match(std::string_view method, std::string_view raw_path) const;
  const std::vector<Route>& routes() const { return routes_; }

  // Run by the server once on every request head: a route that needs the credentials is
  // refused without them; shown, they raise the body limit, and their connection is closed
  // last when places run short. Without a check, every route that needs them answers 401.
  void set_credential_check(CredentialCheck check) { credential_check_ = std::move(check); }
  const CredentialCheck& credential_check() const { return credential_check_; }

 private:
  std::vector<Route> routes_;
  CredentialCheck credential_check_;
};

// The path part of a request target ("/a/b?x" -> "/a/b"), also of an absolute-form target.
std::string_view request_path(std::string_view target);
std::string_view request_query(std::string_view target);

}  // namespace quorix_telu
