/*
 * Parses the query of each command POST into a CallPart, then carries a multi-part call's later
 * bodies from the main thread to the command thread. PartedCalls maps each call name to one shared
 * BodyParts. put() stores a body under the mutex and wakes a command thread blocked in take().
 * abandon() releases such waiters when the window closes.
 */
#include "shell/gtk/command_parts.hpp"

#include <charconv>

#include "text/query.hpp"

namespace quorix_telu {
namespace {

// More than any document: 2 GiB in the page's parts of 512 KiB.
constexpr std::size_t kMostParts = 4096;

// Only plain decimal digits covering the whole text pass: "12x", "" and values beyond size_t give
// nullopt.
std::optional<std::size_t> parse_count(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<CallPart> parse_call_part(std::string_view query) {
  CallPart part;
  bool has_call = false;
  bool has_count = false;
  bool has_index = false;
  // A piece without a value, an unknown key, a repeated key, or a call name that is empty or over
  // 64 bytes rejects the whole query.
  for (const QueryPiece& piece : split_query(query)) {
    if (!piece.value) return std::nullopt;
    const std::string_view key = piece.name;
    const std::string_view value = *piece.value;
    if (key == "call" && !has_call && !value.empty() && value.size() <= 64) {
      part.call = value;
      has_call = true;
    } else if (key == "parts" && !has_count) {
      const auto count = parse_count(value);
      if (!count) return std::nullopt;
      part.count = *count;
      has_count = true;
    } else if (key == "part" && !has_index) {
      const auto index = parse_count(value);
      if (!index) return std::nullopt;
      part.index = *index;
      has_index = true;
    } else {
      return std::nullopt;
    }
  }
  // call and parts must come together, and part only with them. "call=save&parts=3&part=2" gives
  // part 2 of 3, "part=3" beside "parts=3" fails, and a query with none of the keys is part 0 of
  // 1.
  if (has_call != has_count || (has_index && !has_call)) return std::nullopt;
  if (part.count == 0 || part.count > kMostParts || part.index >= part.count) return std::nullopt;
  return part;
}

BodyParts::BodyParts(std::size_t count) : parts_(count, nullptr) {}

BodyParts::~BodyParts() {
  for (GInputStream* body : parts_) {
    if (body) g_object_unref(body);
  }
}

void BodyParts::put(std::size_t index, GInputStream* body) {
  {
    std::lock_guard lock(mutex_);
    // An out-of-range index or a second copy leaves body set, so its reference is dropped after
    // the lock is released.
    if (index < parts_.size() && !parts_[index]) {
      parts_[index] = body;
      body = nullptr;
    }
  }
  arrived_.notify_all();
  if (body) g_object_unref(body);
}

GInputStream* BodyParts::take(std::size_t index, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (index >= parts_.size()) return nullptr;
  // Returns nullptr when the wait times out or the call is abandoned. The body's reference stays
  // in parts_ until the destructor.
  arrived_.wait_for(lock, wait, [&] { return parts_[index] != nullptr || abandoned_; });
  return parts_[index];
}

void BodyParts::abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  arrived_.notify_all();
}

std::shared_ptr<BodyParts> PartedCalls::find_or_add(const CallPart& part) {
  auto& parts = calls_[part.call];
  // Only the first POST seen for a name sets the number of parts; the count in later POSTs is
  // ignored here.
  if (!parts) parts = std::make_shared<BodyParts>(part.count);
  return parts;
}

void PartedCalls::forget(const std::string& call) { calls_.erase(call); }

void PartedCalls::abandon_all() {
  // Abandoning each entry before clearing wakes command threads still in take(). Their shared_ptr
  // keeps the BodyParts alive after the map lets go.
  for (const auto& [call, parts] : calls_) parts->abandon();
  calls_.clear();
}

}  // namespace quorix_telu
