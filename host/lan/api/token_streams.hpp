#pragma once
// The open event streams by the token that opened them. A pairing replaces the token, and a
// replaced token must not hear another change notice: its streams end then. One per server
// run, shared by the pairing route and the event-stream route.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lan/http/http_exchange.hpp"

namespace quorix_telu {

class TokenStreams {
 public:
  // Ends `body` (its chunked reply completes and the connection closes) once `token` is no
  // longer the current one.
  void add(std::string token, const HttpBodyStreamPtr& body);

  // Ends every stream opened with another token than `current`.
  void keep_only(const std::string& current);

 private:
  struct Entry {
    std::string token;
    std::weak_ptr<HttpBodyStream> body;
  };

  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace quorix_telu
