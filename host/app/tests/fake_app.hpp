/*
 * Implements AppHandle by appending each request's arguments to public vectors that tests read
 * afterwards. A test can make notifications or URL opening fail by setting an error text. Each
 * call is recorded before any failure is returned, so a failed request still appears in its list.
 */
#pragma once
// An application handle that records what the host asked of it.

#include <string>
#include <utility>
#include <vector>

#include "app_handle.hpp"

namespace quorix_telu::testing {

class FakeApp final : public AppHandle {
 public:
  Result<void> emit_event(const std::string& event, const std::string& payload_json) override {
    events.emplace_back(event, payload_json);
    return success();
  }
  Result<void> show_notification(const std::string& title, const std::string& body) override {
    notifications.emplace_back(title, body);
    // Empty means success; any other text comes back as the Error, after the call was recorded.
    if (!notification_error.empty()) return Error{notification_error};
    return success();
  }
  Result<void> open_url(const std::string& url) override {
    urls.push_back(url);
    if (!open_error.empty()) return Error{open_error};
    return success();
  }

  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<std::string> urls;
  std::string notification_error;
  std::string open_error;
};

}  // namespace quorix_telu::testing
