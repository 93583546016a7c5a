#pragma once
// What passes between the page and the host, whichever side answers: one reply for each call of
// the page, and the events the host pushes to the page.

#include <functional>
#include <string>

#include "result.hpp"

namespace quorix_telu {

struct PageReply {
  bool ok = false;
  // ok: the reply's JSON text (a read: the stored text, then a line naming its revision); else the refusal.
  std::string body;
  ErrorKind kind = ErrorKind::other;  // a refusal's kind, which the page turns into its French reason
};

// Delivers a named event with a JSON payload to whatever page the window shows; safe from any
// thread.
using PageEventSink = std::function<Result<void>(const std::string& event, const std::string& payload_json)>;

}  // namespace quorix_telu
