/*
 * Holds the latest reminder snapshot and raises at most one notification per UTC day from it. The
 * page replaces the snapshot through sync_reminder_snapshot. reminder_loop waits, then calls
 * check_reminders. That check copies the list under the snapshot lock, turns env.now into a day
 * key and compares it with last_notified_day under a second lock before calling env.notify.
 * system_reminder_environment binds the real clock, a thread sleep and the application handle's
 * show_notification.
 */
#include "reminders/reminder_engine.hpp"

#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace quorix_telu {

ReminderEngineState ReminderEngineState::create() {
  ReminderEngineState state;
  // Both guarded values are made here, so every copy of the returned state reaches the same
  // snapshot and day.
  state.latest_snapshot = make_shared_guarded<ReminderSnapshot>();
  state.last_notified_day = make_shared_guarded<std::string>();
  return state;
}

ReminderEnvironment system_reminder_environment(AppHandlePtr app) {
  ReminderEnvironment env;
  env.now = [] { return std::chrono::system_clock::now(); };
  env.sleep = [](std::chrono::seconds duration) { std::this_thread::sleep_for(duration); };
  env.notify = [app = std::move(app)](const std::string& title, const std::string& body) -> Result<void> {
    // A null handle gives an error result instead of a call.
    if (!app) return Error{"Notification service is not available"};
    return app->show_notification(title, body);
  };
  return env;
}

Result<void> sync_reminder_snapshot(const ReminderEngineState& state, ReminderSnapshot snapshot) {
  auto held = state.latest_snapshot->lock();
  // When the lock cannot be taken, as with a broken lock, the old snapshot stays in place.
  if (!held) return Error{"Unable to lock reminder snapshot"};
  **held = std::move(snapshot);
  return success();
}

std::string reminder_day_key(std::chrono::system_clock::time_point now) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Example: 1735689600 s / 86400 gives "20089". Every time at or before the epoch maps to "0", so
  // all such times count as one day.
  return seconds <= 0 ? "0" : std::to_string(seconds / 86400);
}

std::string reminder_title() { return "Quorix Telu \u2022 Rappel dette"; }

std::string reminder_body(const std::vector<ReminderEntry>& reminders) {
  // front() needs a non-empty list; check_reminders returns on an empty one before calling this.
  const ReminderEntry& first = reminders.front();
  if (reminders.size() == 1)
    return first.client_name + " \u0645\u0627 \u062E\u0644\u0635\u0634 \u0645\u0646\u0630 " +
           std::to_string(first.overdue_days) + " \u0623\u064A\u0627\u0645 \u2022 " + first.invoice_number;
  return std::to_string(reminders.size()) + " rappels en attente. Premier: " + first.client_name + " \u2022 " +
         first.invoice_number;
}

void check_reminders(const ReminderEngineState& state, const ReminderEnvironment& env) {
  std::vector<ReminderEntry> reminders;
  {
    auto snapshot = state.latest_snapshot->lock();
    if (!snapshot) return;
    // The list is copied so the snapshot lock is released before the day lock is taken and the
    // notification is shown.
    reminders = (*snapshot)->reminders;
  }
  if (reminders.empty()) return;

  const std::string today = reminder_day_key(env.now());
  auto last_day = state.last_notified_day->lock();
  if (!last_day) return;
  if (**last_day == today) return;
  // Stored before showing: a notification that fails is not tried again the same day.
  **last_day = today;
  try {
    (void)env.notify(reminder_title(), reminder_body(reminders));
  } catch (...) {
    // The day stays taken whatever the notification service did.
  }
}

void reminder_loop(const ReminderEngineState& state, const ReminderEnvironment& env) {
  auto checked = [&] {
    try {
      check_reminders(state, env);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "quorix-telu: reminder check failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "quorix-telu: reminder check failed\n");
    }
  };
  // Exceptions from a check are caught inside `checked`, but one thrown by env.sleep leaves the
  // loop.
  env.sleep(kFirstReminderDelay);
  checked();
  for (;;) {
    env.sleep(kReminderInterval);
    checked();
  }
}

}  // namespace quorix_telu
