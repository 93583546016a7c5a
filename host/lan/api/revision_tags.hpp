#pragma once
// The document's revision on the wire: the ETag of the document's GET and PUT, and what a
// client names in If-None-Match and If-Match. A tag is the store's revision (32 lower-case
// hexadecimal digits) quoted as a strong entity tag; while nothing is stored the tag is
// kNoDocumentTag, and a write naming it succeeds only while nothing is stored.

#include <optional>
#include <string>
#include <string_view>

namespace quorix_telu {

inline constexpr std::string_view kNoDocumentTag = "\"none\"";

// The ETag value of a stored revision (kNoDocumentRevision included).
std::string revision_etag(std::string_view revision);

// The stored revision that an If-Match value names: exactly one strong entity tag of the form
// above. Nothing when it names none (a weak tag, a list, "*", another form): such a write
// matches no stored document.
std::optional<std::string> revision_in_if_match(std::string_view value);

// Whether an If-None-Match value (a list of entity tags, weak or strong) names `revision`.
bool if_none_match_names(std::string_view value, std::string_view revision);

}  // namespace quorix_telu
