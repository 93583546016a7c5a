#pragma once
// The revision of the document the token was last served: its last GET answered 200 or 304,
// or its own last write. A write that names no revision (a page from before revisions were
// sent) is taken only while that is still the stored one, so it never overwrites a change it
// has not seen. One token is held at a time, so one entry is kept; a pairing's new token finds
// none. One per server run.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorix_telu {

class ServedRevisions {
 public:
  void record(std::string_view token, std::string revision);
  // Nothing when this token was served nothing in this run.
  std::optional<std::string> last_served(std::string_view token) const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> token_;
  std::string revision_;
};

}  // namespace quorix_telu
