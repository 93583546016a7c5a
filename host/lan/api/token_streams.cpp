#include "lan/api/token_streams.hpp"

#include <algorithm>

#include "text/text_rules.hpp"

namespace quorix_telu {

void TokenStreams::add(std::string token, const HttpBodyStreamPtr& body) {
  std::lock_guard lock(mutex_);
  // Streams that ended by themselves are forgotten here, so the list stays as long as the
  // number of open streams.
  std::erase_if(entries_, [](const Entry& e) { return e.body.expired(); });
  entries_.push_back({std::move(token), body});
}

void TokenStreams::keep_only(const std::string& current) {
  std::vector<HttpBodyStreamPtr> ending;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) {
      if (constant_time_equals(e.token, current)) return e.body.expired();
      if (auto body = e.body.lock()) ending.push_back(std::move(body));
      return true;
    });
  }
  for (auto& body : ending) body->finish();
}

}  // namespace quorix_telu
