#pragma once
// The daily reminder: the command that replaces the snapshot, one check, and the thread's
// loop. The clock, the sleep and the notification are passed in so tests can drive them.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app_handle.hpp"
#include "reminders/reminder_state.hpp"
#include "result.hpp"

namespace quorix_telu {

inline constexpr std::chrono::seconds kFirstReminderDelay{15};
inline constexpr std::chrono::seconds kReminderInterval{86400};

struct ReminderEnvironment {
  std::function<std::chrono::system_clock::time_point()> now;
  std::function<void(std::chrono::seconds)> sleep;
  std::function<Result<void>(const std::string& title, const std::string& body)> notify;
};

// The system clock, a plain sleep, and the application's notification service.
ReminderEnvironment system_reminder_environment(AppHandlePtr app);

// Replaces the stored snapshot whole.
Result<void> sync_reminder_snapshot(const ReminderEngineState& state, ReminderSnapshot snapshot);

// Whole days since 1970-01-01 UTC in decimal; "0" before 1970.
std::string reminder_day_key(std::chrono::system_clock::time_point now);

std::string reminder_title();
// The body for a non-empty list; only the first entry and the count are used.
std::string reminder_body(const std::vector<ReminderEntry>& reminders);

// One check: at most one notification per day key.
void check_reminders(const ReminderEngineState& state, const ReminderEnvironment& env);

// 15 s, a check, then a check every 86,400 s, forever. Only an exception thrown by
// `env.sleep` ends it (tests use that to stop it); a failing check is reported on stderr
// and the loop goes on.
void reminder_loop(const ReminderEngineState& state, const ReminderEnvironment& env);

}  // namespace quorix_telu
