/*
 * Builds the host's three shared states, reminders first, then the store, from which the LAN state
 * is made. All three are then moved into the result.
 */
#include <utility>

#include "app/host.hpp"

namespace quorix_telu {

HostStates create_host_states() {
  ReminderEngineState reminders = ReminderEngineState::create();
  AppStateStore store = AppStateStore::create();
  LanServerState lan = LanServerState::create(store);
  return HostStates{std::move(reminders), std::move(store), std::move(lan)};
}

}  // namespace quorix_telu
