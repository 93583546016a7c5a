#pragma once
// The channel on which every written document is announced: a "state_changed" notice naming who
// wrote it. The LAN server's event streams and the window's listeners follow it; the store only
// sends.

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
