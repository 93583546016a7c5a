/*
 * Tests the reminder engine inside a FakeWorld environment: a clock the test sets, a notifier that
 * records each title and body and can fail on request, and a sleep that records durations. After a
 * set count, that sleep throws to end reminder_loop. The ReminderCheck fixture owns a fresh engine
 * state and syncs snapshots whose reminder_days is 7. The cases cover the day key, the
 * notification texts, the once-per-day rule, broken locks and the loop's timing.
 */
#include "reminders/reminder_engine.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorix_telu {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// 1735689600 / 86400 is exactly 20089, so this instant is the first second of day key "20089".
constexpr Clock::time_point kNewYear2025 = Clock::time_point{} + 1735689600s;  // 2025-01-01T00:00:00Z

ReminderEntry entry(std::string client, std::string number, std::int64_t days) {
  // Only the client, the number and the days vary between entries; the id, phone and amount are
  // fixed.
  return ReminderEntry{"inv", std::move(number), std::move(client), "0600", 10.0, days};
}

// A clock the test sets and a notifier that records what it was asked to show.
struct FakeWorld {
  Clock::time_point now = kNewYear2025;
  std::vector<std::pair<std::string, std::string>> shown;
  bool notification_fails = false;
  std::vector<std::chrono::seconds> sleeps;
  std::size_t sleeps_before_stop = 0;

  ReminderEnvironment env() {
    ReminderEnvironment out;
    out.now = [this] { return now; };
    out.notify = [this](const std::string& title, const std::string& body) -> Result<void> {
      shown.emplace_back(title, body);
      if (notification_fails) return Error{"service refused"};
      return success();
    };
    out.sleep = [this](std::chrono::seconds duration) {
      // sleeps_before_stop is how many sleeps are allowed before the next one throws. With 3, the
      // sleeps 15 s, 86400 s and 86400 s are recorded and the fourth throws.
      if (sleeps.size() == sleeps_before_stop) throw std::runtime_error("stop");
      sleeps.push_back(duration);
    };
    return out;
  }
};

struct ReminderCheck : ::testing::Test {
  void sync(std::vector<ReminderEntry> reminders) {
    ASSERT_TRUE(sync_reminder_snapshot(state, ReminderSnapshot{7, std::move(reminders)}).ok());
  }
  ReminderEngineState state = ReminderEngineState::create();
  FakeWorld world;
};

TEST(ReminderDayKey, WholeUtcDaysAndZeroBefore1970) {
  const std::pair<Clock::time_point, std::string> cases[] = {
      {kNewYear2025 - 1s, "20088"},     {kNewYear2025, "20089"},    {kNewYear2025 + 86399s, "20089"},
      {kNewYear2025 + 86400s, "20090"}, {Clock::time_point{}, "0"}, {Clock::time_point{} - 86400s * 400, "0"},
  };
  // One second before the boundary gives 20088, and 86399 s after it still gives 20089. The epoch
  // and 400 days before it both give "0".
  for (const auto& [when, key] : cases) EXPECT_EQ(reminder_day_key(when), key);
}

TEST(ReminderTexts, OneEntryInMoroccanArabic) {
  EXPECT_EQ(reminder_title(), "Quorix Telu \xE2\x80\xA2 Rappel dette");
  EXPECT_EQ(reminder_body({entry("Vevur Ivazerevir", "FAC-2025-0007", 12)}),
            "Vevur Ivazerevir"
            " \xD9\x85\xD8\xA7 \xD8\xAE\xD9\x84\xD8\xB5\xD8\xB4 \xD9\x85\xD9\x86\xD8\xB0 "
            "12"
            " \xD8\xA3\xD9\x8A\xD8\xA7\xD9\x85 \xE2\x80\xA2 "
            "FAC-2025-0007");
  // A negative day count is printed as is, with a space on each side.
  EXPECT_NE(reminder_body({entry("A", "N", -2)}).find(" -2 "), std::string::npos);
}

TEST(ReminderTexts, SeveralEntriesNameOnlyTheFirst) {
  // Only the count and the first entry appear, and markup characters stay unescaped at this level.
  EXPECT_EQ(
      reminder_body({entry("<Premier & Cie>", "FAC-1", 3), entry("Second", "FAC-2", 4), entry("Third", "FAC-3", 5)}),
      "3 rappels en attente. Premier: <Premier & Cie> \xE2\x80\xA2 FAC-1");
}

TEST_F(ReminderCheck, EmptyListShowsNothingAndKeepsTheDay) {
  check_reminders(state, world.env());
  EXPECT_TRUE(world.shown.empty());
  // An empty list returns before the day lock is taken, so the day stays empty.
  EXPECT_EQ(**state.last_notified_day->lock(), "");
}

TEST_F(ReminderCheck, OncePerDayThenAgainOnAnyOtherDay) {
  sync({entry("Client", "FAC-1", 1)});
  check_reminders(state, world.env());
  check_reminders(state, world.env());
  ASSERT_EQ(world.shown.size(), 1u);
  EXPECT_EQ(world.shown[0].first, reminder_title());
  EXPECT_EQ(**state.last_notified_day->lock(), "20089");

  world.now += 24h;
  check_reminders(state, world.env());
  // Day keys are only compared for equality, so moving back to 20088 differs from the stored 20089
  // and notifies again.
  world.now -= 48h;  // clock set back: a different day, so a new reminder
  check_reminders(state, world.env());
  EXPECT_EQ(world.shown.size(), 3u);
  EXPECT_EQ(**state.last_notified_day->lock(), "20088");

  // An empty snapshot later leaves the stored day as it was.
  sync({});
  world.now += 72h;
  check_reminders(state, world.env());
  EXPECT_EQ(world.shown.size(), 3u);
  EXPECT_EQ(**state.last_notified_day->lock(), "20088");
}

TEST_F(ReminderCheck, ClockBefore1970RemindsOnceOnDayZero) {
  sync({entry("Client", "FAC-1", 1)});
  // Both -1000 h and -1 h give key "0", so the second check falls on the same day and shows
  // nothing.
  world.now = Clock::time_point{} - 1000h;
  check_reminders(state, world.env());
  world.now = Clock::time_point{} - 1h;
  check_reminders(state, world.env());
  EXPECT_EQ(world.shown.size(), 1u);
  EXPECT_EQ(**state.last_notified_day->lock(), "0");
}

TEST_F(ReminderCheck, FailedNotificationStillTakesTheDay) {
  sync({entry("Client", "FAC-1", 1)});
  world.notification_fails = true;
  check_reminders(state, world.env());
  check_reminders(state, world.env());
  EXPECT_EQ(world.shown.size(), 1u);
  // The notifier is reached once even though it failed, because the day was stored before the
  // call; the day lock is not broken by the failure.
  EXPECT_FALSE(state.last_notified_day->broken());
}

TEST_F(ReminderCheck, BrokenLocksSkipTheCheckSilently) {
  sync({entry("Client", "FAC-1", 1)});
  ReminderEngineState day_broken = ReminderEngineState::create();
  ASSERT_TRUE(sync_reminder_snapshot(day_broken, ReminderSnapshot{0, {entry("C", "N", 1)}}).ok());
  // With the day lock broken, the check returns before notifying even though the snapshot has an
  // entry.
  day_broken.last_notified_day->break_lock();
  check_reminders(day_broken, world.env());

  // A broken snapshot lock makes the check return before the day is touched, so the day stays
  // empty.
  state.latest_snapshot->break_lock();
  check_reminders(state, world.env());
  EXPECT_TRUE(world.shown.empty());
  EXPECT_EQ(**state.last_notified_day->lock(), "");
}

TEST_F(ReminderCheck, SyncReplacesTheSnapshotWholeAndFailsOnABrokenLock) {
  sync({entry("Old", "FAC-1", 1), entry("Older", "FAC-0", 2)});
  sync({entry("New", "FAC-2", 3)});
  EXPECT_EQ((*state.latest_snapshot->lock())->reminders.size(), 1u);

  // The copy shares the guarded values, so breaking the lock through the copy also makes the sync
  // on `state` fail.
  ReminderEngineState copy = state;
  copy.latest_snapshot->break_lock();
  auto refused = sync_reminder_snapshot(state, ReminderSnapshot{});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Unable to lock reminder snapshot");
}

TEST_F(ReminderCheck, LoopSleeps15SecondsThenADayBetweenChecks) {
  sync({entry("Client", "FAC-1", 1)});
  world.sleeps_before_stop = 3;
  auto env = world.env();
  auto sleep = env.sleep;
  // The clock moves forward by every slept duration, so the three checks fall on days 20089, 20090
  // and 20091 and each one notifies.
  env.sleep = [&](std::chrono::seconds duration) {
    sleep(duration);
    world.now += duration;
  };
  EXPECT_THROW(reminder_loop(state, env), std::runtime_error);
  EXPECT_EQ(world.sleeps, (std::vector<std::chrono::seconds>{15s, 86400s, 86400s}));
  EXPECT_EQ(world.shown.size(), 3u);
}

TEST_F(ReminderCheck, LoopSurvivesACheckThatThrows) {
  sync({entry("Client", "FAC-1", 1)});
  world.sleeps_before_stop = 2;
  auto env = world.env();
  int calls = 0;
  // The first check throws from the clock, and the loop catches it and reports it on stderr. The
  // second check, after the 86400 s sleep, notifies once before the third sleep throws.
  env.now = [&]() -> Clock::time_point {
    if (++calls == 1) throw std::runtime_error("clock failed");
    return world.now;
  };
  EXPECT_THROW(reminder_loop(state, env), std::runtime_error);
  EXPECT_EQ(world.shown.size(), 1u);
}

}  // namespace
}  // namespace quorix_telu
