#pragma once
// The channel on which every written document is announced: a "state_changed" notice naming who
// wrote it ("desktop_save" or "lan_put"). The store's two writes send it once the write is
// committed; the host makes the channel at start and the LAN server's state holds its sending
// side. Only a running LAN server listens (its preparer makes the phone's copy, then passes the
// notice on to the phones' event streams); with no server the notices are dropped. The window is
// not told through it: a phone's write tells the page itself.

#include <memory>
#include <string>

#include "sync/broadcast_channel.hpp"

namespace quorix_telu {

using DocumentChangeSender = BroadcastSender<std::string>;
using DocumentChanges = std::shared_ptr<DocumentChangeSender>;

// Puts a change notice ("state_changed" with `source` and the time) on the channel; nothing when
// there is no channel. Never fails: the write it reports has already succeeded.
void announce_document_change(const DocumentChanges& changes, const std::string& source);

}  // namespace quorix_telu
