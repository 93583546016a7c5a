/*
 * Serves the companion page at "/" from bytes built into the program. The page is copied once into
 * a shared string the first time it is asked for. Every reply after that points to the same
 * string, with status 200 and an HTML content type.
 */
#include "lan/companion_routes.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "lan/companion_files.hpp"

namespace quorix_telu {
namespace {

using SharedText = std::shared_ptr<const std::string>;

// Each file becomes a string once; every reply then shares it.
SharedText share(std::string_view bytes) { return std::make_shared<const std::string>(bytes); }

HttpResponse fixed_reply(std::string content_type, const SharedText& body, HttpHeaders headers = {}) {
  return HttpResponse{200, std::move(content_type), {}, std::move(headers), body};
}

}  // namespace

HttpResponse serve_companion_page() {
  // The static is set up once, and thread-safely, on the first call; later calls copy only the
  // pointer.
  static const SharedText page = share(companion_files().page);
  return fixed_reply("text/html; charset=utf-8", page);
}

void add_companion_routes(Router& router) {
  router.add("GET", "/", RequestBody::none,
             [](const HttpExchangePtr& exchange) { exchange->respond(serve_companion_page()); });
}

}  // namespace quorix_telu
