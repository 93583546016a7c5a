#pragma once
// What the reminder thread knows: the latest list of overdue invoices sent by the page, and
// the day on which it last raised a reminder. Both fields are shared by every copy.

#include <cstdint>
#include <string>
#include <vector>

#include "sync/guarded.hpp"

namespace quorix_telu {

struct ReminderEntry {
  std::string invoice_id;
  std::string invoice_number;
  std::string client_name;
  std::string phone;
  double remaining_amount = 0;
  std::int64_t overdue_days = 0;
};

struct ReminderSnapshot {
  std::int64_t reminder_days = 0;
  std::vector<ReminderEntry> reminders;
};

struct ReminderEngineState {
  Shared<ReminderSnapshot> latest_snapshot;
  Shared<std::string> last_notified_day;  // day key; empty until the first reminder

  static ReminderEngineState create();
};

}  // namespace quorix_telu
