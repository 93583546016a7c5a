/*
 * Turns the page's reminder snapshot from JSON into a ReminderSnapshot. Both the snapshot and each
 * entry may come as an object keyed by field name or as a positional array. Every reader returns
 * an Error whose text names the JSON kind found, the kind expected and a path such as
 * reminders[2].clientName. Reading stops at the first failure. Whole numbers are taken only from
 * JSON integers that fit a signed 64-bit value, while the amount takes any JSON number.
 */
#include "reminders/snapshot_reader.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace quorix_telu {

namespace {

using nlohmann::json;

// These are the kind names used in error texts; signed and unsigned JSON integers both read as
// "integer".
std::string kind_of(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    case json::value_t::number_float: return "floating point number";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "value";
  }
}

Error wrong_kind(const json& value, std::string_view expected, const std::string& where) {
  return Error{"invalid type: " + kind_of(value) + ", expected " + std::string(expected) + " at " + where};
}

// An unsigned value above INT64_MAX, such as 2^63, is refused. A float such as 3.0 is neither
// unsigned nor integer, so it falls through to the "floating point number" kind error.
Result<std::int64_t> read_i64(const json& value, const std::string& where) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return Error{"invalid value: integer out of range for a signed 64-bit integer at " + where};
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return wrong_kind(value, "a signed 64-bit integer", where);
}

Result<std::string> read_text(const json& value, const std::string& where) {
  if (!value.is_string()) return wrong_kind(value, "a string", where);
  return value.get<std::string>();
}

// Both integer and float JSON values are accepted here and converted to double.
Result<double> read_number(const json& value, const std::string& where) {
  if (!value.is_number()) return wrong_kind(value, "a number", where);
  return value.get<double>();
}

// The entry's fields in their declared order, which is also the order of the array form.
constexpr std::array<std::string_view, 6> kEntryFields = {"invoiceId", "invoiceNumber",   "clientName",
                                                          "phone",     "remainingAmount", "overdueDays"};

// The field index picks the target: 0 to 3 are text, 4 is the amount, and any other index is the
// overdue days. Error paths join `where` and the field name, as in "reminders[0].phone".
Result<void> read_entry_field(std::size_t field, const json& value, const std::string& where, ReminderEntry& out) {
  const std::string at = where + "." + std::string(kEntryFields[field]);
  auto text_into = [&](std::string& target) -> Result<void> {
    auto text = read_text(value, at);
    if (!text) return Error{text.error()};
    target = std::move(text.value());
    return success();
  };
  switch (field) {
    case 0: return text_into(out.invoice_id);
    case 1: return text_into(out.invoice_number);
    case 2: return text_into(out.client_name);
    case 3: return text_into(out.phone);
    case 4: {
      auto number = read_number(value, at);
      if (!number) return Error{number.error()};
      out.remaining_amount = number.value();
      return success();
    }
    default: {
      auto days = read_i64(value, at);
      if (!days) return Error{days.error()};
      out.overdue_days = days.value();
      return success();
    }
  }
}

Result<ReminderEntry> read_entry(const json& value, const std::string& where) {
  ReminderEntry entry;
  if (value.is_array()) {
    if (value.size() != kEntryFields.size())
      return Error{"invalid length " + std::to_string(value.size()) + ", expected an array of 6 values at " + where};
    for (std::size_t field = 0; field < kEntryFields.size(); ++field)
      if (auto read = read_entry_field(field, value[field], where, entry); !read) return Error{read.error()};
    return entry;
  }
  // Strings, numbers, booleans and null are refused with their kind named.
  if (!value.is_object()) return wrong_kind(value, "an object or an array of 6 values", where);

  // Keys come in ascending byte order: the first wrong value is the one reported.
  std::array<bool, 6> seen{};
  // Keys that are not among the six field names match nothing and are passed over. Each matching
  // key is read into the entry and marked as seen.
  for (const auto& [key, field_value] : value.items()) {
    for (std::size_t field = 0; field < kEntryFields.size(); ++field) {
      if (key != kEntryFields[field]) continue;
      if (auto read = read_entry_field(field, field_value, where, entry); !read) return Error{read.error()};
      seen[field] = true;
    }
  }
  // Missing fields are checked only after every present one has been read, in declared order. An
  // object lacking both phone and overdueDays therefore reports phone.
  for (std::size_t field = 0; field < kEntryFields.size(); ++field)
    if (!seen[field]) return Error{"missing field `" + std::string(kEntryFields[field]) + "` at " + where};
  return entry;
}

Result<std::vector<ReminderEntry>> read_entries(const json& value) {
  // Entries are numbered from 0 in the paths of their errors.
  if (!value.is_array()) return wrong_kind(value, "an array", "reminders");
  std::vector<ReminderEntry> entries;
  entries.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto entry = read_entry(value[i], "reminders[" + std::to_string(i) + "]");
    if (!entry) return Error{entry.error()};
    entries.push_back(std::move(entry.value()));
  }
  return entries;
}

}  // namespace

Result<ReminderSnapshot> read_reminder_snapshot(const json& value) {
  ReminderSnapshot snapshot;
  const json* days = nullptr;
  const json* reminders = nullptr;
  // The array form holds exactly two values: the day count first, then the list.
  if (value.is_array()) {
    if (value.size() != 2)
      return Error{"invalid length " + std::to_string(value.size()) + ", expected an array of 2 values at snapshot"};
    days = &value[0];
    reminders = &value[1];
  } else if (value.is_object()) {
    // "reminderDays" sorts before "reminders", so it is read first, as in the array form.
    if (auto found = value.find("reminderDays"); found != value.end()) days = &*found;
    if (auto found = value.find("reminders"); found != value.end()) reminders = &*found;
  } else {
    return wrong_kind(value, "an object or an array of 2 values", "snapshot");
  }

  // Both present values are read before presence is checked. So a wrong "reminders" value is
  // reported even when "reminderDays" is missing.
  if (days) {
    auto read = read_i64(*days, "reminderDays");
    if (!read) return Error{read.error()};
    snapshot.reminder_days = read.value();
  }
  if (reminders) {
    auto read = read_entries(*reminders);
    if (!read) return Error{read.error()};
    snapshot.reminders = std::move(read.value());
  }
  // An empty object reaches this line with neither field found and reports reminderDays.
  if (!days) return Error{"missing field `reminderDays` at snapshot"};
  if (!reminders) return Error{"missing field `reminders` at snapshot"};
  return snapshot;
}

}  // namespace quorix_telu
