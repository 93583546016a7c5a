#pragma once
// The running application as the host's code sees it: the window's page to send events to,
// native notifications and the system's URL handler. The shell provides the real one; tests
// provide fakes. Every member may be called from any thread.

#include <memory>
#include <string>

#include "result.hpp"

namespace quorix_telu {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Delivers a named event with a JSON payload to the page's listeners.
  virtual Result<void> emit_event(const std::string& event, const std::string& payload_json) = 0;

  // Shows a native notification.
  virtual Result<void> show_notification(const std::string& title, const std::string& body) = 0;

  // Opens a URL with the system's default handler.
  virtual Result<void> open_url(const std::string& url) = 0;
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

}  // namespace quorix_telu
