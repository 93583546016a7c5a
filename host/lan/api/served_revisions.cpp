/*
 * Holds one token and one revision under a mutex; recording for a new token drops the old token's
 * entry.
 */
#include "lan/api/served_revisions.hpp"

#include <utility>

#include "text/text_rules.hpp"

namespace quorix_telu {

void ServedRevisions::record(std::string_view token, std::string revision) {
  std::lock_guard lock(mutex_);
  token_ = std::string(token);
  revision_ = std::move(revision);
}

std::optional<std::string> ServedRevisions::last_served(std::string_view token) const {
  std::lock_guard lock(mutex_);
  // Any other token, compared in constant time, gets nothing.
  if (!token_ || !constant_time_equals(*token_, token)) return std::nullopt;
  return revision_;
}

}  // namespace quorix_telu
