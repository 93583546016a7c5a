#pragma once
// Native notifications: a small interface, and the desktop's implementation over the
// freedesktop notification service (libnotify).

#include <mutex>
#include <string>
#include <string_view>

#include "result.hpp"

namespace quorix_telu {

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual Result<void> notify(const std::string& title, const std::string& body) = 0;
};

// Escapes &, <, >, ' and " so that a service that reads body markup shows the text as is.
std::string escape_notification_markup(std::string_view text);

class LibnotifyNotifier final : public Notifier {
 public:
  explicit LibnotifyNotifier(std::string app_name);
  Result<void> notify(const std::string& title, const std::string& body) override;

 private:
  std::string app_name_;
};

}  // namespace quorix_telu
