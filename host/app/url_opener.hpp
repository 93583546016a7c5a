#pragma once
// Opening a URL with the system's default handler. The desktop's implementation asks GIO
// for the handler registered for the URL's scheme; no shell command is ever built.

#include <string>

#include "result.hpp"

namespace quorix_telu {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual Result<void> open_url(const std::string& url) = 0;
};

class GioUrlOpener final : public UrlOpener {
 public:
  Result<void> open_url(const std::string& url) override;
};

}  // namespace quorix_telu
