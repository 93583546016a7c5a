/*
 * Checks HostAppHandle, which is built from a notifier, a URL opener and an event-sending
 * callback. Each request goes to the matching part and that part's result comes back. Exceptions
 * thrown by a part, and parts passed as null, come back as fixed error texts.
 */
#include "app/host_app_handle.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorix_telu {
namespace {

struct RecordingNotifier final : Notifier {
  Result<void> notify(const std::string& title, const std::string& body) override {
    // A thrown std::exception lets the test show its what() text being appended to the handle's
    // error.
    if (title == "throw") throw std::runtime_error("bus gone");
    shown.emplace_back(title, body);
    return success();
  }
  std::vector<std::pair<std::string, std::string>> shown;
};

struct RecordingOpener final : UrlOpener {
  Result<void> open_url(const std::string& url) override {
    // An empty URL makes this opener refuse, so the test can check that the opener's own error
    // text reaches the caller.
    if (url.empty()) return Error{"Operation not supported"};
    opened.push_back(url);
    return success();
  }
  std::vector<std::string> opened;
};

TEST(HostAppHandle, ForwardsToItsParts) {
  auto notifier = std::make_shared<RecordingNotifier>();
  auto opener = std::make_shared<RecordingOpener>();
  std::vector<std::pair<std::string, std::string>> events;
  HostAppHandle app(notifier, opener, [&](const std::string& event, const std::string& payload) -> Result<void> {
    events.emplace_back(event, payload);
    return success();
  });

  EXPECT_TRUE(app.show_notification("T", "B").ok());
  EXPECT_TRUE(app.open_url("https://wa.me/212").ok());
  EXPECT_TRUE(app.emit_event("desktop-app-state-changed", R"({"source":"lan_put","at":1})").ok());
  EXPECT_EQ(notifier->shown, (std::vector<std::pair<std::string, std::string>>{{"T", "B"}}));
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://wa.me/212"});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "desktop-app-state-changed");
  // The opener's error passes through unchanged rather than being rewritten by the handle.
  EXPECT_EQ(app.open_url("").error(), "Operation not supported");
}

TEST(HostAppHandle, FailuresAndMissingPartsBecomeErrorTexts) {
  // The callback throws an int, not an exception, so the handle must catch any thrown value; the
  // expected text then carries no reason, unlike the notifier's case.
  HostAppHandle app(std::make_shared<RecordingNotifier>(), nullptr,
                    [](const std::string&, const std::string&) -> Result<void> { throw 7; });
  EXPECT_EQ(app.show_notification("throw", "").error(), "Showing the notification failed: bus gone");
  EXPECT_EQ(app.emit_event("e", "{}").error(), "Sending the event failed");
  EXPECT_EQ(app.open_url("https://x").error(), "URL opener is not available");
  // With no callback at all, emit_event fails before any sending is tried.
  EXPECT_EQ(HostAppHandle(nullptr, nullptr, nullptr).emit_event("e", "{}").error(), "No window to send the event to");
}

}  // namespace
}  // namespace quorix_telu
