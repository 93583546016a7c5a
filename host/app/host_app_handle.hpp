#pragma once
// The application handle of the running program, built from its parts: a notifier, a URL
// opener and the shell's way of sending an event to the page. Exceptions from any part are
// turned into error texts here, so none crosses into the shell's C callbacks.

#include <functional>
#include <memory>
#include <string>

#include "app/url_opener.hpp"
#include "app_handle.hpp"
#include "page_channel.hpp"
#include "reminders/notifier.hpp"

namespace quorix_telu {

class HostAppHandle final : public AppHandle {
 public:
  HostAppHandle(std::shared_ptr<Notifier> notifier, std::shared_ptr<UrlOpener> opener, PageEventSink events);

  Result<void> emit_event(const std::string& event, const std::string& payload_json) override;
  Result<void> show_notification(const std::string& title, const std::string& body) override;
  Result<void> open_url(const std::string& url) override;

 private:
  std::shared_ptr<Notifier> notifier_;
  std::shared_ptr<UrlOpener> opener_;
  PageEventSink events_;
};

}  // namespace quorix_telu
