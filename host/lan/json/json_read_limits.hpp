#pragma once
// What every reader of outside JSON shares, whatever it builds: the nesting limit and an
// error text that is one line and leaves the offending bytes out.

#include <cstddef>
#include <string>

#include "lan/json/json_reader.hpp"

namespace quorix_telu {

class JsonReadLimits {
 public:
  // Called on every "[" and "{"; false (with the error set) when nesting reaches the limit.
  bool enter() {
    if (++depth_ >= kJsonMaxDepth) {
      error_ = "recursion limit exceeded: arrays and objects nest 128 levels or more";
      return false;
    }
    return true;
  }
  void leave() { --depth_; }
  std::size_t depth() const { return depth_; }

  // The SAX parse_error call, for handlers to forward.
  template <class Exception>
  bool parse_error(const std::string& last_token, const Exception& ex) {
    error_ = describe(ex, last_token);
    return false;
  }

  std::string error() const { return error_.empty() ? "invalid JSON" : error_; }

 private:
  template <class Exception>
  static std::string describe(const Exception& ex, const std::string& last_token) {
    if (ex.id == 406) return "number out of range";
    std::string text = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (!text.empty() && text.front() == '[') {
      const auto close = text.find("] ");
      if (close != std::string::npos) text.erase(0, close + 2);
    }
    // Drop the quoted input ("; last read: '...'"), which would echo the client's bytes.
    const std::string quoted = "; last read: '" + last_token + "'";
    const auto at = text.find(quoted);
    if (at != std::string::npos) text.erase(at, quoted.size());
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    return text;
  }

  std::size_t depth_ = 0;
  std::string error_;
};

}  // namespace quorix_telu
