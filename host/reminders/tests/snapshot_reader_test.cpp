/*
 * Checks read_reminder_snapshot on already-parsed JSON: the snapshot and each entry may each be an
 * object or an array, and the two forms mix freely. Arrays hold the values in a fixed order:
 * reminderDays then reminders for the snapshot, and invoiceId, invoiceNumber, clientName, phone,
 * remainingAmount, overdueDays for an entry. Refusals are compared word for word. Each message is
 * the problem followed by " at " and a path: "snapshot", a field name, "reminders[i]" or
 * "reminders[i].field".
 */
#include "reminders/snapshot_reader.hpp"

#include <gtest/gtest.h>

namespace quorix_telu {
namespace {

// One entry in object form with all six fields. The first test wraps it in a snapshot object.
constexpr const char* kEntry =
    R"({"invoiceId":"inv-1","invoiceNumber":"FAC-2025-0007","clientName":"Vevur Ivazerevir",)"
    R"("phone":"0600000000","remainingAmount":120.5,"overdueDays":12})";

// nlohmann::json::parse throws on text that is not JSON, so every input here is valid JSON and
// only the reader's own checks are exercised.
Result<ReminderSnapshot> read(const std::string& text) { return read_reminder_snapshot(nlohmann::json::parse(text)); }

TEST(SnapshotReader, ReadsTheObjectForm) {
  // The unknown top-level key "extra" has to be passed over, not refused.
  auto snapshot = read(std::string(R"({"reminderDays":7,"extra":true,"reminders":[)") + kEntry + "]}");
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  EXPECT_EQ(snapshot.value().reminder_days, 7);
  ASSERT_EQ(snapshot.value().reminders.size(), 1u);
  const auto& entry = snapshot.value().reminders[0];
  EXPECT_EQ(entry.invoice_id, "inv-1");
  EXPECT_EQ(entry.invoice_number, "FAC-2025-0007");
  EXPECT_EQ(entry.client_name, "Vevur Ivazerevir");
  EXPECT_EQ(entry.phone, "0600000000");
  EXPECT_DOUBLE_EQ(entry.remaining_amount, 120.5);
  EXPECT_EQ(entry.overdue_days, 12);
}

TEST(SnapshotReader, ReadsTheArrayForms) {
  // Both levels are in array form. Negative day counts are accepted, and the integer 5 for
  // remainingAmount reads as 5.0, so a number field takes integers as well as fractions.
  auto snapshot = read(R"([-3, [["a","N-1","Client","",5,-2]]])");
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  EXPECT_EQ(snapshot.value().reminder_days, -3);
  ASSERT_EQ(snapshot.value().reminders.size(), 1u);
  EXPECT_EQ(snapshot.value().reminders[0].client_name, "Client");
  EXPECT_DOUBLE_EQ(snapshot.value().reminders[0].remaining_amount, 5.0);
  EXPECT_EQ(snapshot.value().reminders[0].overdue_days, -2);
}

TEST(SnapshotReader, AcceptsTheIntegerLimitsAndEmptyTexts) {
  // Both ends of the signed 64-bit range pass, as do empty strings, zeros and an unknown key
  // holding null.
  for (const char* text : {R"({"reminderDays":9223372036854775807,"reminders":[]})",
                           R"({"reminderDays":-9223372036854775808,"reminders":[]})",
                           R"({"reminderDays":0,"reminders":[{"invoiceId":"","invoiceNumber":"","clientName":"",)"
                           R"("phone":"","remainingAmount":0,"overdueDays":0,"ignored":null}]})"}) {
    EXPECT_TRUE(read(text).ok()) << text;
  }
}

TEST(SnapshotReader, RefusesWithAMessageNamingTheProblem) {
  // 7.0 and 7e0 are refused though their values are whole: the JSON number's type decides, not its
  // value. 9223372036854775808, one past the maximum, is reported as out of range rather than as
  // the wrong type.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"reminderDays":7.5,"reminders":[]})",
       "invalid type: floating point number, expected a signed 64-bit integer at reminderDays"},
      {R"({"reminderDays":7.0,"reminders":[]})",
       "invalid type: floating point number, expected a signed 64-bit integer at reminderDays"},
      {R"({"reminderDays":7e0,"reminders":[]})",
       "invalid type: floating point number, expected a signed 64-bit integer at reminderDays"},
      {R"({"reminderDays":9223372036854775808,"reminders":[]})",
       "invalid value: integer out of range for a signed 64-bit integer at reminderDays"},
      {R"({"reminderDays":"7","reminders":[]})",
       "invalid type: string, expected a signed 64-bit integer at reminderDays"},
      {R"({"reminders":[]})", "missing field `reminderDays` at snapshot"},
      {R"({"reminderDays":7})", "missing field `reminders` at snapshot"},
      {R"({"reminderDays":7,"reminders":{}})", "invalid type: object, expected an array at reminders"},
      {R"([7])", "invalid length 1, expected an array of 2 values at snapshot"},
      {R"("snapshot")", "invalid type: string, expected an object or an array of 2 values at snapshot"},
      {R"(null)", "invalid type: null, expected an object or an array of 2 values at snapshot"},
      {R"([7,[["a","b","c","d",1]]])", "invalid length 5, expected an array of 6 values at reminders[0]"},
      {R"([7,[7]])", "invalid type: integer, expected an object or an array of 6 values at reminders[0]"},
      {R"([7,[["a","b",null,"d",1,2]]])", "invalid type: null, expected a string at reminders[0].clientName"},
      {R"([7,[["a","b","c","d","1",2]]])", "invalid type: string, expected a number at reminders[0].remainingAmount"},
      {R"([7,[["a","b","c","d",1,2.5]]])",
       "invalid type: floating point number, expected a signed 64-bit integer at reminders[0].overdueDays"},
      {R"({"reminderDays":7,"reminders":[{"invoiceId":"a","invoiceNumber":"b","clientName":"c",)"
       R"("remainingAmount":1,"overdueDays":2}]})",
       "missing field `phone` at reminders[0]"},
  };
  // ASSERT_FALSE ends the case before error() is called, since error() on a success would make
  // std::get throw.
  for (const auto& [text, message] : cases) {
    auto snapshot = read(text);
    ASSERT_FALSE(snapshot.ok()) << text;
    EXPECT_EQ(snapshot.error(), message) << text;
  }
}

// The first and last cases give a snapshot array holding an entry object, which shows that the two
// forms mix.
TEST(SnapshotReader, ExaminesKeysInByteOrderThenReportsTheFirstMissingField) {
  // "clientName" sorts before "phone": its wrong value wins over the later one.
  EXPECT_EQ(read(R"([1,[{"phone":1,"clientName":2}]])").error(),
            "invalid type: integer, expected a string at reminders[0].clientName");
  // reminderDays is examined before reminders, whatever the written order.
  EXPECT_EQ(read(R"({"reminders":5,"reminderDays":1.5})").error(),
            "invalid type: floating point number, expected a signed 64-bit integer at reminderDays");
  // With every present value right, the first missing field in declaration order is named.
  EXPECT_EQ(read(R"([1,[{"phone":"p","overdueDays":1}]])").error(), "missing field `invoiceId` at reminders[0]");
  // A wrong value anywhere beats a missing field.
  EXPECT_EQ(read(R"([1,[{"overdueDays":1.5}]])").error(),
            "invalid type: floating point number, expected a signed 64-bit integer at reminders[0].overdueDays");
}

}  // namespace
}  // namespace quorix_telu
