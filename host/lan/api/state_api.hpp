#pragma once
// The stored document over HTTP: reading it as a JSON value, and the GET and PUT handlers of
// /api/lan/state. The GET reads over a connection kept open, and reads the row again only when
// SQLite's data version says the database changed; the compact sorted text of the last
// document seen is kept, keyed on the stored text's revision (the store's hash naming that
// exact text), so a row rewritten with the same text, or the text a PUT just stored, is not
// parsed and re-written either. The other calls open their own connection.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lan/http/http_exchange.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

// The stored document as one JSON value, an empty object when nothing is stored, or nothing
// (status 500) when the path is unset, the store fails or the text is not one JSON value.
std::optional<nlohmann::json> load_state_value(const LanServerState& state);

// The stored document as compact sorted JSON text; nothing means status 500.
std::optional<std::shared_ptr<const std::string>> load_state_text(const LanServerState& state);

// GET /api/lan/state: the stored document as compact sorted JSON.
HttpResponse handle_get_lan_state(const LanServerState& state, const HttpRequest& request);

// PUT /api/lan/state with the body already read and re-written as compact sorted text
// (`request.json_text`).
HttpResponse handle_put_lan_state(const LanServerState& state, const HttpRequest& request);

}  // namespace quorix_telu
