/*
 * Tests the shared LAN and reminder state that create_host_states builds: its starting values, the
 * JSON body of a LAN status reply, a broken status lock becoming an error text, and the change
 * channel that announce_document_change writes to. HostStates fields are shared handles, so a copy
 * reads and sends through the same state as the original. An announcement on the store's channel
 * reaches subscribers of the LAN store's channel, so both are the same channel.
 */
#include "lan/lan_state.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/host.hpp"
#include "app/tests/fake_app.hpp"

namespace quorix_telu {
namespace {

TEST(LanState, StartsStoppedWithNoListenerOnTheChannel) {
  HostStates states = create_host_states();
  EXPECT_EQ(states.lan.store.changes->receiver_count(), 0u);
  // Locking yields a guard; the double dereference reads the held value, here a null control.
  EXPECT_EQ(**states.lan.control->lock(), nullptr);
  const LanAuth auth = **states.lan.auth->lock();
  EXPECT_EQ(auth.pair_code, "");
  EXPECT_EQ(auth.pin, "");
  EXPECT_FALSE(auth.token.has_value());
  EXPECT_EQ((*states.reminders.latest_snapshot->lock())->reminders.size(), 0u);
  EXPECT_EQ(**states.reminders.last_notified_day->lock(), "");
}

TEST(LanState, ReplyBodyKeepsTheKeyOrderAndWritesAbsentValuesAsNull) {
  LanServerStatus status;
  status.enabled = true;
  status.port = 9000;
  status.lan_url = "http://192.168.1.20:9000";
  status.lan_urls = {{"http://192.168.1.20:9000", "192.168.1.20", "wlan0", true},
                     {"http://10.0.0.5:9000", "10.0.0.5", std::nullopt, false}};
  status.pair_code = "004217";
  status.network_warning = "Réseau";
  status.pairing_blocked_until = 1'700'000'030'000;
  status.failed_pairings = 5;
  EXPECT_EQ(
      lan_status_reply_body(status),
      R"({"enabled":true,"starting":false,"host":"0.0.0.0","port":9000,"lanUrl":"http://192.168.1.20:9000",)"
      R"("lanUrls":[{"url":"http://192.168.1.20:9000","host":"192.168.1.20","interfaceName":"wlan0","isPrimary":true},)"
      R"({"url":"http://10.0.0.5:9000","host":"10.0.0.5","interfaceName":null,"isPrimary":false}],)"
      R"("pairCode":"004217","tokenIssued":false,"networkWarning":"Réseau","lastError":null,)"
      R"("pairingBlockedUntil":1700000030000,"failedPairings":5})");
}

TEST(LanState, StatusReaderFailsOnABrokenLock) {
  HostStates states = create_host_states();
  states.lan.status->break_lock();
  EXPECT_EQ(get_lan_server_status(states.lan).error(), "Unable to lock LAN status");
}

TEST(LanState, ChangeNoticeReachesSubscribersOnlyAndCarriesTheTime) {
  HostStates states = create_host_states();
  announce_document_change(states.store.changes, "desktop_save");  // nobody listens: dropped

  LanEventReceiver stream = states.lan.store.changes->subscribe();
  // The timestamp is bracketed by clock readings taken before and after the announcement, so the
  // bounds hold whatever the clock says.
  const auto before = unix_millis_now();
  announce_document_change(states.store.changes, "lan_put");
  const auto after = unix_millis_now();

  auto got = stream.try_recv();
  ASSERT_EQ(got.status, LanEventReceiver::Status::message);
  const auto event = nlohmann::ordered_json::parse(*got.message);
  // "at" must be the first key of the message.
  EXPECT_EQ(event.dump().find(R"({"at":)"), 0u);
  EXPECT_EQ(event["source"], "lan_put");
  EXPECT_EQ(event["type"], "state_changed");
  EXPECT_GE(event["at"].get<std::uint64_t>(), before);
  EXPECT_LE(event["at"].get<std::uint64_t>(), after);
  // Only one message was queued: the announcement made before subscribing was not kept for later.
  EXPECT_EQ(stream.try_recv().status, LanEventReceiver::Status::empty);
}

TEST(LanState, CopiesShareEveryField) {
  HostStates states = create_host_states();
  HostStates copy = states;
  (*copy.lan.status->lock())->port = 9999;
  EXPECT_EQ(get_lan_server_status(states.lan).value().port, 9999);
  LanEventReceiver stream = states.lan.store.changes->subscribe();
  announce_document_change(copy.store.changes, "desktop_save");
  EXPECT_EQ(stream.try_recv().status, LanEventReceiver::Status::message);
}

}  // namespace
}  // namespace quorix_telu
