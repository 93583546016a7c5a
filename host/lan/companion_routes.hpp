#pragma once
// The companion's page and files: fixed bytes built into the program, answered from memory
// without reading anything of the request but the icon's file name. No token needed.

#include <string>

#include "lan/http_exchange.hpp"
#include "lan/router.hpp"

namespace quorix_telu {

HttpResponse serve_companion_page();

// Mounts "/" and the companion's files on `router`.
void add_companion_routes(Router& router);

}  // namespace quorix_telu
