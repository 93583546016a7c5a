/*
 * Maps store revisions to entity tags and back. A strong tag is the 32-digit revision in double
 * quotes, and the no-document tag maps to kNoDocumentRevision both ways. An If-Match value is read
 * as one trimmed tag. An If-None-Match value is split on commas, and each tag is compared after
 * its weak prefix is dropped.
 */
#include "lan/api/revision_tags.hpp"

#include "store/state_db.hpp"

namespace quorix_telu {
namespace {

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_revision(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The revision a quoted tag names, if it names one.
std::optional<std::string> revision_of_tag(std::string_view tag) {
  // Checked before the quote test, since the no-document tag holds no 32-digit revision.
  if (tag == kNoDocumentTag) return std::string(kNoDocumentRevision);
  if (tag.size() < 2 || tag.front() != '"' || tag.back() != '"') return std::nullopt;
  const std::string_view opaque = tag.substr(1, tag.size() - 2);
  // A list or a W/ prefix fails here or at the quote test, so If-Match yields nothing for them.
  if (!is_revision(opaque)) return std::nullopt;
  return std::string(opaque);
}

}  // namespace

std::string revision_etag(std::string_view revision) {
  if (revision == kNoDocumentRevision) return std::string(kNoDocumentTag);
  std::string tag;
  tag.reserve(revision.size() + 2);
  tag.append(1, '"').append(revision).append(1, '"');
  return tag;
}

std::optional<std::string> revision_in_if_match(std::string_view value) { return revision_of_tag(trim_blanks(value)); }

bool if_none_match_names(std::string_view value, std::string_view revision) {
  // Revisions and the no-document tag hold no comma, so splitting on commas is exact.
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view tag = trim_blanks(value.substr(0, comma));
    // Weak comparison: W/"abc…" names the same revision as "abc…".
    if (tag.starts_with("W/")) tag.remove_prefix(2);  // weak comparison
    const auto named = revision_of_tag(tag);
    if (named && *named == revision) return true;
    if (comma == std::string_view::npos) break;
    // Example: for `"a…", W/"b…"` the first tag is tested, then only the text after its comma.
    value.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace quorix_telu
