#pragma once
// The LAN server's routes: one table of every path it answers (routes.cpp).

#include "lan/http/router.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

// A fresh router for one server run; every handler works on a copy of `state`.
Router build_lan_router(const LanServerState& state);

}  // namespace quorix_telu
