#include "lan/api/state_api.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "lan/api/kept_state_reader.hpp"
#include "lan/api/revision_tags.hpp"
#include "lan/http/http_refusals.hpp"
#include "lan/http/spare_buffer.hpp"
#include "lan/json/json_writer.hpp"
#include "lan/json/sorted_json_text.hpp"
#include "lan/json/stored_json.hpp"
#include "store/app_state_store.hpp"
#include "store/state_db.hpp"
#include "store/state_files.hpp"
#include "text/ascii.hpp"

namespace quorix_telu {
namespace {

// The compact sorted text of the last document seen, keyed on the stored text's revision (the
// store's 128-bit hash that names that exact text). A stale entry only costs a miss: the key
// names the text itself, never a time or a counter; and no copy of a 2 MiB text is kept for it.
class SortedTextCache {
 public:
  using Text = std::shared_ptr<const std::string>;

  Text find(const std::string& revision) const {
    std::lock_guard lock(mutex_);
    return revision == revision_ ? sorted_ : nullptr;
  }

  void forget() {
    std::lock_guard lock(mutex_);
    revision_.clear();
    sorted_.reset();
  }

  void remember(std::string revision, Text sorted) {
    std::lock_guard lock(mutex_);
    revision_ = std::move(revision);
    sorted_ = std::move(sorted);
  }

 private:
  mutable std::mutex mutex_;
  std::string revision_;
  Text sorted_;
};

SortedTextCache& sorted_text_cache() {
  static SortedTextCache cache;
  return cache;
}

// The memory of the last sorted text made, once no reply holds it any more: the next one is
// written there. Fresh memory for a 10 MB text costs a page fault per 4 KiB, which took longer
// than writing the text.
const std::shared_ptr<SpareBuffer>& sorted_text_memory() {
  static const auto spare = std::make_shared<SpareBuffer>(2 * kMaxCredentialedBodyBytes);
  return spare;
}

// `text` shared with the replies that send it; its memory goes back to the spare with the
// last of them (the deleter holds the spare, so it may run after any other static is gone).
std::shared_ptr<const std::string> share_sorted_text(std::string text) {
  return std::shared_ptr<const std::string>(
      new std::string(std::move(text)), [spare = sorted_text_memory()](const std::string* gone) {
        std::unique_ptr<std::string> owned(const_cast<std::string*>(gone));  // made as a non-const string
        spare->give_back(std::move(*owned));
      });
}

KeptStateReader& kept_state_reader() {
  static KeptStateReader reader;
  return reader;
}

std::optional<std::filesystem::path> lan_db_path(const LanServerState& state) {
  auto path = state_db_path(state.store);
  if (!path) return std::nullopt;
  return std::move(path.value());
}

// The stored row's text; nothing on any store failure, an empty optional text for no row.
std::optional<std::optional<std::string>> read_stored_text(const LanServerState& state) {
  auto path = lan_db_path(state);
  if (!path) return std::nullopt;
  // The connection shares the log index's mapping with those this process keeps.
  if (!check_state_files_writable(*path)) return std::nullopt;
  auto db = open_state_db(*path);
  if (!db) return std::nullopt;
  auto row = read_state_row(db.value().get());
  if (!row) return std::nullopt;
  return std::move(row.value());
}

constexpr const char* kEmptyObjectText = "{}";
constexpr const char* kSavedReply = "{\"ok\":true,\"saved\":true}";

// Every value of a header, as one list: a header sent on several lines means their values
// joined by commas.
std::optional<std::string> header_list(const HttpRequest& request, std::string_view name) {
  std::optional<std::string> list;
  for (const auto& [key, value] : request.headers) {
    if (!ascii::iequals(key, name)) continue;
    if (list)
      list->append(", ").append(value);
    else
      list = value;
  }
  return list;
}

HttpResponse stale_revision() { return HttpResponse::text(409, std::string(kStaleRevisionText)); }

}  // namespace

std::optional<nlohmann::json> load_state_value(const LanServerState& state) {
  try {
    auto text = read_stored_text(state);
    if (!text) return std::nullopt;
    if (!*text) return nlohmann::json::object();
    return parse_stored_json(**text);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<KeptReply> load_state_text(const LanServerState& state) {
  try {
    auto path = lan_db_path(state);
    if (!path) return std::nullopt;
    return kept_state_reader().read(*path, [](const std::optional<StoredTextView>& row) -> std::optional<KeptReply> {
      if (!row)
        return KeptReply{std::make_shared<const std::string>(kEmptyObjectText), std::string(kNoDocumentRevision)};
      auto& cache = sorted_text_cache();
      std::string revision = row->revision;
      if (auto kept = cache.find(revision)) return KeptReply{std::move(kept), std::move(revision)};
      cache.forget();  // as the reader did: the old text's memory may serve the new one
      auto written = stored_json_as_sorted_text(row->text, sorted_text_memory()->take(row->text.size() + 64));
      if (!written) return std::nullopt;
      auto fresh = share_sorted_text(std::move(*written));
      cache.remember(revision, fresh);
      return KeptReply{std::move(fresh), std::move(revision)};
    });
  } catch (...) {
    return std::nullopt;
  }
}

void release_state_text_memory() {
  kept_state_reader().release_row_memory();
  release_sorted_text_memory();
  sorted_text_memory()->release();
}

HttpResponse handle_get_lan_state(const LanServerState& state, ServedRevisions& served, const HttpRequest& request) {
  auto read = load_state_text(state);
  if (!read) return HttpResponse::empty(500);
  served.record(request.token, read->revision);
  const auto known = header_list(request, "if-none-match");
  HttpResponse reply = known && if_none_match_names(*known, read->revision)
                           ? HttpResponse::empty(304)
                           : HttpResponse::json(std::move(read->text));  // shared with the cache, not copied
  reply.headers.emplace_back("ETag", revision_etag(read->revision));
  // The whole business document: no cache on the way or on the phone may keep a copy.
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

HttpResponse handle_put_lan_state(const LanServerState& state, ServedRevisions& served, const HttpRequest& request) {
  // The body as compact sorted text: exactly what is stored, and an object iff it opens so.
  const std::shared_ptr<const std::string>& text = request.json_text;
  if (!text || text->empty() || text->front() != '{') return HttpResponse::empty(400);

  // The revision this write was made from: the one it names, else the one its token last saw.
  const std::string& token = request.token;
  const auto named = header_list(request, "if-match");
  const auto expected = named ? revision_in_if_match(*named) : served.last_served(token);
  if (!expected) return stale_revision();

  DocumentWrite outcome;
  try {
    // The stored text is already compact and sorted: it is its own reply to the next GET. Kept
    // before the write so the GET a notice wakes finds it; an entry for text never stored is
    // never found, as entries are keyed on the stored text's revision.
    sorted_text_cache().remember(document_revision(*text), text);
    // The desktop's write goes through the same door, so either writer's write moves the
    // revision the other one checks; the check and the write are one transaction.
    auto written = store_document(state.store, *text, *expected, kLanPutSource);
    if (!written) return HttpResponse::empty(500);
    outcome = std::move(written.value());
  } catch (...) {
    return HttpResponse::empty(500);
  }
  if (!outcome.written) return stale_revision();
  served.record(token, outcome.revision);
  HttpResponse reply = HttpResponse::json(kSavedReply);
  reply.headers.emplace_back("ETag", revision_etag(outcome.revision));
  return reply;
}

}  // namespace quorix_telu
