/*
 * Matches a request's method and path against the added routes, segment by segment, and splits a
 * request target into its path and query. add splits each pattern once into segments. match splits
 * the path the same way and takes the first route whose segments fit and whose method is equal. It
 * then percent-decodes every ":name" segment into params.
 */
#include "lan/http/router.hpp"

#include <utility>

#include "lan/http/http_refusals.hpp"

namespace quorix_telu {
namespace {

// A path must start with '/': "/a/b" gives {"a","b"}, "/" gives {""} and "/a/" gives {"a",""};
// anything else gives no segments, which match answers as not found.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.empty() || path.front() != '/') return out;
  path.remove_prefix(1);
  while (true) {
    const auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

bool segments_match(const Route& route, const std::vector<std::string_view>& segments) {
  if (route.segments.size() != segments.size()) return false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string& want = route.segments[i];
    // A ":" segment takes any non-empty segment and any other must be equal byte for byte; the
    // counts must already agree.
    if (!want.empty() && want.front() == ':') {
      if (segments[i].empty()) return false;
    } else if (want != segments[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

void Router::add(std::string method, std::string pattern, RequestBody body, RouteHandler handler, Access access) {
  Route route{std::move(method), std::move(pattern), body, std::move(handler), {}, access};
  for (const auto segment : split_path(route.pattern)) route.segments.emplace_back(segment);
  routes_.push_back(std::move(route));
}

RouteMatch Router::match(std::string_view method, std::string_view raw_path) const {
  RouteMatch out;
  const auto segments = split_path(raw_path);
  if (segments.empty()) return out;
  const Route* path_match = nullptr;
  for (const Route& route : routes_) {
    if (!segments_match(route, segments)) continue;
    // The first route that fits the path alone is kept, so a wrong method answers 405 instead of
    // 404.
    if (path_match == nullptr) path_match = &route;
    if (route.method == method) {
      out.route = &route;
      break;
    }
  }
  if (out.route == nullptr) {
    out.kind = path_match ? RouteMatch::Kind::method_not_allowed : RouteMatch::Kind::not_found;
    return out;
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string& want = out.route->segments[i];
    if (want.empty() || want.front() != ':') continue;
    const std::string name = want.substr(1);
    auto decoded = percent_decode_utf8(segments[i]);
    if (!decoded) {
      out.kind = RouteMatch::Kind::bad_param;
      out.bad_param_name = name;
      // Params decoded before the failing one are dropped, so the refusal carries only the failing
      // name.
      out.params.clear();
      return out;
    }
    out.params[name] = std::move(*decoded);
  }
  out.kind = RouteMatch::Kind::found;
  return out;
}

std::string_view request_path(std::string_view target) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    const auto scheme_end = target.find("//") + 2;
    const auto path_start = target.find_first_of("/?", scheme_end);
    if (path_start == std::string_view::npos || target[path_start] == '?') return "/";
    target.remove_prefix(path_start);
  }
  // Without a '?', find gives npos and substr keeps the whole target.
  return target.substr(0, target.find('?'));
}

std::string_view request_query(std::string_view target) {
  const auto q = target.find('?');
  return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

}  // namespace quorix_telu
