/*
 * Implements the application handle by forwarding each call to its notifier, URL opener or
 * page-event sink. A missing part is refused with a fixed text, and each forwarded call runs
 * inside guarded_call. guarded_call turns an exception into "<what> failed: <message>", or into
 * "<what> failed" for a throw that is not a std::exception.
 */
#include "app/host_app_handle.hpp"

#include <exception>
#include <utility>

namespace quorix_telu {

namespace {

// Example: a notifier that throws runtime_error("boom") yields "Showing the notification failed:
// boom".
template <class Call>
Result<void> guarded_call(const char* what, Call&& call) {
  try {
    return call();
  } catch (const std::exception& error) {
    return Error{std::string(what) + " failed: " + error.what()};
  } catch (...) {
    return Error{std::string(what) + " failed"};
  }
}

}  // namespace

HostAppHandle::HostAppHandle(std::shared_ptr<Notifier> notifier, std::shared_ptr<UrlOpener> opener,
                             PageEventSink events)
    : notifier_(std::move(notifier)), opener_(std::move(opener)), events_(std::move(events)) {}

Result<void> HostAppHandle::emit_event(const std::string& event, const std::string& payload_json) {
  // events_ is a callable; an empty one means the handle was built without a window.
  if (!events_) return Error{"No window to send the event to"};
  return guarded_call("Sending the event", [&] { return events_(event, payload_json); });
}

Result<void> HostAppHandle::show_notification(const std::string& title, const std::string& body) {
  if (!notifier_) return Error{"Notification service is not available"};
  return guarded_call("Showing the notification", [&] { return notifier_->notify(title, body); });
}

Result<void> HostAppHandle::open_url(const std::string& url) {
  if (!opener_) return Error{"URL opener is not available"};
  return guarded_call("Opening the link", [&] { return opener_->open_url(url); });
}

}  // namespace quorix_telu
