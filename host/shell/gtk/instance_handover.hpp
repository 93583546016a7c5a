#pragma once
// A second start on an application-data folder that a running instance holds hands over to
// it: it connects to the Unix socket that instance listens on in the folder, asks it to raise
// its window (passing on the launcher's startup id, so the window may take the focus) and
// waits for the answer. One request line, one answer line:
//   "raise <startup id>\n"  ->  "raised\n"

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "result.hpp"

namespace quorix_telu {

// The running instance's side, on the main thread's loop; stops listening when destroyed. Each
// connection is closed when its request has not come within a deadline of two seconds, and at
// most eight are open at once: at that cap it stops accepting until one ends.
class HandoverListener {
 public:
  using Raise = std::function<void(const std::string& startup_id)>;

  // Replaces a socket file left by an instance that ended without removing it: the caller
  // holds the folder's instance lock, so no running instance listens there.
  static Result<std::unique_ptr<HandoverListener>> listen(const std::filesystem::path& app_data_dir, Raise raise);

  struct Gate;  // the count of open connections against the cap, shared with them

  HandoverListener(const HandoverListener&) = delete;
  HandoverListener& operator=(const HandoverListener&) = delete;
  ~HandoverListener();

 private:
  HandoverListener(GSocketService* service, std::filesystem::path socket_path, Raise raise);
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer user_data);

  GSocketService* service_;
  std::filesystem::path socket_path_;
  Raise raise_;
  std::shared_ptr<Gate> gate_;
};

// The second start's side, without GTK: true once the running instance answered that it
// raised its window. Retries the connection for `connect_wait`, as the running instance may
// still be starting or its queue full; a connected instance that does not answer within 5 s is
// taken as hung.
bool hand_over_to_running_instance(const std::filesystem::path& app_data_dir, std::string_view startup_id,
                                   std::chrono::milliseconds connect_wait);

}  // namespace quorix_telu
