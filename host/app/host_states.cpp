#include <utility>

#include "app/host.hpp"

namespace quorix_telu {

HostStates create_host_states() {
  ReminderEngineState reminders = ReminderEngineState::create();
  AppStateStore store = AppStateStore::create();
  auto channel = make_broadcast_channel<std::string>(kLanEventCapacity);
  LanServerState lan = LanServerState::create(channel.first);
  // The channel's first receiver goes now: notices reach only the event streams that
  // subscribe later.
  { LanEventReceiver released = std::move(channel.second); }
  return HostStates{std::move(reminders), std::move(store), std::move(lan)};
}

}  // namespace quorix_telu
