#pragma once
// GET of the companion's page and files: fixed bytes built into the program, answered from memory
// without reading anything of the request but the icon's file name. No token needed.

#include <string>

#include "lan/http/http_exchange.hpp"

namespace quorix_telu {

HttpResponse serve_companion_page();
HttpResponse serve_manifest();
HttpResponse serve_service_worker();
HttpResponse serve_favicon();
HttpResponse serve_apple_touch_icon();
// "32.png", "128.png", "256.png" or "512.png" (exact bytes, case-sensitive); else 404.
HttpResponse serve_pwa_icon(const std::string& filename);

}  // namespace quorix_telu
