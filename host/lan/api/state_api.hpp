#pragma once
// The stored document over HTTP: reading it as a JSON value, and the GET and PUT handlers of
// /api/lan/state. The GET reads over a connection kept open, and reads the row again only when
// SQLite's data version says the database changed; the compact sorted text of the last
// document seen is kept, keyed on the stored text's revision (the store's hash naming that
// exact text), so a row rewritten with the same text, or the text a PUT just stored, is not
// parsed and re-written either. The PUT stores through the store's one write door, the
// desktop's too (store_document, on the store's kept connection); the invoice routes' read
// (load_state_value) opens a connection for the call.
//
// Revisions (revision_tags.hpp): the GET answers `ETag: "<revision>"`, the store's revision of
// the stored row, or `ETag: "none"` while nothing is stored. With `If-None-Match` naming it,
// the GET answers 304 without a body. A PUT with `If-Match: "<revision>"` is written only while
// that is still the stored revision ("none": only while nothing is stored), checked and written
// in one store transaction, and answers the new `ETag`; a stale one answers 409 with a
// one-line text, and nothing is written or announced. A PUT without If-Match is checked the
// same way against the revision its token was last served (served_revisions.hpp).

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lan/api/kept_state_reader.hpp"
#include "lan/api/served_revisions.hpp"
#include "lan/http/http_exchange.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

inline constexpr std::string_view kStaleRevisionText = "The document changed since it was read";

// The stored document as one JSON value, an empty object when nothing is stored, or nothing
// (status 500) when the path is unset, the store fails or the text is not one JSON value.
std::optional<nlohmann::json> load_state_value(const LanServerState& state);

// The stored document as compact sorted JSON text with the stored row's revision; nothing
// means status 500.
std::optional<KeptReply> load_state_text(const LanServerState& state);

// Lets go of the working memory kept for the next text (the kept text itself stays).
void release_state_text_memory();

// The handlers run only with the current token (the routes' access), named in `request.token`.

// GET /api/lan/state: the stored document as compact sorted JSON, or 304.
HttpResponse handle_get_lan_state(const LanServerState& state, ServedRevisions& served, const HttpRequest& request);

// PUT /api/lan/state with the body already read and re-written as compact sorted text
// (`request.json_text`).
HttpResponse handle_put_lan_state(const LanServerState& state, ServedRevisions& served, const HttpRequest& request);

}  // namespace quorix_telu
