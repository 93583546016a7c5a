#pragma once
// The channel on which every written document is announced: a "state_changed" notice naming who
// wrote it ("desktop_save" or "lan_put"). The store holds the channel and sends on it once per
// committed write; the window (every notice but its own saves), the phone's copy and, through it,
// the phones' event streams each follow it with a receiver of their own.

#include <memory>
#include <string>

#include "sync/broadcast_channel.hpp"

namespace quorix_telu {

// Who wrote: the desktop's command, or a phone's PUT.
inline constexpr const char* kDesktopSaveSource = "desktop_save";
inline constexpr const char* kLanPutSource = "lan_put";

// How many notices a listener may fall behind before it misses some.
inline constexpr std::size_t kDocumentChangeCapacity = 256;

using DocumentChangeSender = BroadcastSender<std::string>;
using DocumentChangeReceiver = BroadcastReceiver<std::string>;
using DocumentChanges = std::shared_ptr<DocumentChangeSender>;

// A channel nobody listens to yet: a notice reaches only those that subscribe before it is sent.
DocumentChanges make_document_changes(std::size_t capacity = kDocumentChangeCapacity);

// Puts a change notice ("state_changed" with `source` and the time) on the channel; nothing when
// there is no channel. Never fails: the write it reports has already succeeded.
void announce_document_change(const DocumentChanges& changes, const std::string& source);

}  // namespace quorix_telu
