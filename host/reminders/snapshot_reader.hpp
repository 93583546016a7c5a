#pragma once
// Strict reading of the page's reminder snapshot: whole numbers must be written as JSON
// integers, every field is required, and the first wrong value refuses the whole snapshot.

#include <nlohmann/json.hpp>

#include "reminders/reminder_state.hpp"
#include "result.hpp"

namespace quorix_telu {

// Accepts the object form and the positional array form of the snapshot and its entries.
Result<ReminderSnapshot> read_reminder_snapshot(const nlohmann::json& value);

}  // namespace quorix_telu
