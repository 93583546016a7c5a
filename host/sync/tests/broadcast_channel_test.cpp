/*
 * Each test drives a channel through its sender and receivers only, reading with try_recv and
 * checking the status it gives. expect_message turns a read into its text and records a failure
 * unless the status is message, so a sequence of reads can be checked as a list of expected
 * strings. Thread tests synchronise with their own mutex, since on_ready's callback and send both
 * run on the producer's thread.
 */
#include "sync/broadcast_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorix_telu {
namespace {

using Receiver = BroadcastReceiver<std::string>;

std::string expect_message(Receiver& receiver) {
  auto got = receiver.try_recv();
  EXPECT_EQ(got.status, Receiver::Status::message);
  return got.message ? *got.message : std::string("<none>");
}

TEST(BroadcastChannel, MessageWithoutReceiverIsDroppedAndNotKeptForLaterOnes) {
  auto [sender, first] = make_broadcast_channel<std::string>(4);
  { Receiver released = std::move(first); }
  EXPECT_EQ(sender.receiver_count(), 0u);
  EXPECT_EQ(sender.send("lost"), 0u);

  // A new receiver starts at next_seq, and "lost" was never kept, so it cannot appear.
  Receiver late = sender.subscribe();
  EXPECT_EQ(late.try_recv().status, Receiver::Status::empty);
  EXPECT_EQ(sender.send("seen"), 1u);
  EXPECT_EQ(expect_message(late), "seen");
}

TEST(BroadcastChannel, EveryReceiverSeesEveryMessageInOrder) {
  auto [sender, a] = make_broadcast_channel<std::string>(8);
  Receiver b = sender.subscribe();
  sender.send("one");
  sender.send("two");
  for (Receiver* receiver : {&a, &b}) {
    EXPECT_EQ(expect_message(*receiver), "one");
    EXPECT_EQ(expect_message(*receiver), "two");
    EXPECT_EQ(receiver->try_recv().status, Receiver::Status::empty);
  }
}

TEST(BroadcastChannel, ReceiverThatFallsBehindLearnsHowManyItMissed) {
  auto [sender, slow] = make_broadcast_channel<std::string>(3);
  Receiver fast = sender.subscribe();
  for (int i = 0; i < 5; ++i) {
    sender.send(std::to_string(i));
    EXPECT_EQ(expect_message(fast), std::to_string(i));
  }
  // Capacity 3 after five sends keeps "2", "3" and "4"; oldest_seq is 5 − 3 = 2 and slow's
  // position is 0, so it missed 2 and jumps to "2".
  auto lagged = slow.try_recv();
  EXPECT_EQ(lagged.status, Receiver::Status::lagged);
  EXPECT_EQ(lagged.missed, 2u);
  EXPECT_EQ(expect_message(slow), "2");
  EXPECT_EQ(expect_message(slow), "3");
  EXPECT_EQ(expect_message(slow), "4");
  EXPECT_EQ(slow.try_recv().status, Receiver::Status::empty);
}

TEST(BroadcastChannel, CapacityOfTheLanChannelKeepsExactly256) {
  auto [sender, receiver] = make_broadcast_channel<std::string>(256);
  for (int i = 0; i < 256; ++i) sender.send(std::to_string(i));
  EXPECT_EQ(expect_message(receiver), "0");
  // After one read the position is 1; 258 sends keep 256 messages, so oldest_seq is 2 and exactly
  // one is missed.
  for (int i = 256; i < 258; ++i) sender.send(std::to_string(i));
  auto lagged = receiver.try_recv();
  EXPECT_EQ(lagged.status, Receiver::Status::lagged);
  EXPECT_EQ(lagged.missed, 1u);
  EXPECT_EQ(expect_message(receiver), "2");
}

TEST(BroadcastChannel, ClosedAfterAllSendersAreDestroyed) {
  std::optional<BroadcastSender<std::string>> sender;
  // A sender built straight from a core can be destroyed by reset while the receiver stays
  // subscribed.
  sender.emplace(std::make_shared<detail::BroadcastCore<std::string>>(2));
  Receiver receiver = sender->subscribe();
  sender->send("kept");
  sender.reset();
  EXPECT_EQ(expect_message(receiver), "kept");
  EXPECT_EQ(receiver.try_recv().status, Receiver::Status::closed);
}

TEST(BroadcastChannel, OnReadyWakesAWaiterOnAnotherThread) {
  auto [sender, receiver] = make_broadcast_channel<std::string>(4);
  std::mutex mutex;
  std::condition_variable changed;
  bool ready = false;
  receiver.on_ready([&] {
    std::lock_guard lock(mutex);
    ready = true;
    changed.notify_all();
  });
  std::thread producer([&sender] { sender.send("wake"); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ready; });
  }
  producer.join();
  EXPECT_EQ(expect_message(receiver), "wake");
}

TEST(BroadcastChannel, OnReadyFiresAtOnceWhenAMessageIsWaiting) {
  auto [sender, receiver] = make_broadcast_channel<std::string>(4);
  sender.send("waiting");
  int calls = 0;
  receiver.on_ready([&] { ++calls; });
  // A message is already waiting, so the callback runs at once on this thread instead of being
  // stored.
  EXPECT_EQ(calls, 1);
}

TEST(BroadcastChannel, CancelledOrDestroyedWaiterIsNeverCalled) {
  auto [sender, receiver] = make_broadcast_channel<std::string>(4);
  int calls = 0;
  receiver.on_ready([&] { ++calls; });
  receiver.cancel_ready();
  {
    Receiver other = sender.subscribe();
    // This receiver's destructor cancels its waiter, just as cancel_ready did for the first one,
    // so the send below finds no callback.
    other.on_ready([&] { ++calls; });
  }
  sender.send("nobody waits");
  EXPECT_EQ(calls, 0);
}

TEST(BroadcastChannel, ConcurrentSendersLoseNothingWithinCapacity) {
  // Capacity equals the 4000 sends, so none is dropped; the channel's mutex serialises the
  // concurrent pushes.
  auto [sender, receiver] = make_broadcast_channel<std::string>(4000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&sender, t] {
      for (int i = 0; i < 1000; ++i) sender.send(std::to_string(t));
    });
  for (auto& thread : threads) thread.join();
  int received = 0;
  while (receiver.try_recv().status == Receiver::Status::message) ++received;
  EXPECT_EQ(received, 4000);
}

}  // namespace
}  // namespace quorix_telu
