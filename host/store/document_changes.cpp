/*
 * Builds the channel that carries document-change notices and turns each notice into compact JSON
 * text before it is sent; announce_document_change does nothing without a channel and swallows any
 * exception.
 */
#include "store/document_changes.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorix_telu {

DocumentChanges make_document_changes(std::size_t capacity) {
  auto channel = make_broadcast_channel<std::string>(capacity);
  return std::make_shared<DocumentChangeSender>(std::move(channel.first));
}  // the first receiver goes here

void announce_document_change(const DocumentChanges& changes, const std::string& source) {
  if (!changes) return;
  try {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    nlohmann::ordered_json event = nlohmann::ordered_json::object();
    // A clock set before the epoch gives negative milliseconds, which are clamped to 0 rather than
    // wrapped into a huge unsigned value.
    event["at"] = millis < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(millis);
    event["source"] = source;
    event["type"] = "state_changed";
    // ordered_json keeps the keys in insertion order (at, source, type), and the replace handler
    // substitutes invalid UTF-8 in `source` instead of throwing.
    changes->send(event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  } catch (...) {
    // A change notice is best effort.
  }
}

}  // namespace quorix_telu
