#pragma once
// The window's listener on the store's change channel: the page hears of every write it did not
// make itself (a phone's save), as the "desktop-app-state-changed" event.

#include "app_handle.hpp"
#include "store/document_changes.hpp"

namespace quorix_telu {

inline constexpr const char* kDesktopStateChangedEvent = "desktop-app-state-changed";

// Subscribes now, then tells `app` of each notice from the thread that sent it, for as long as
// the channel has a sender. A notice of the desktop's own save is not passed on: the page made it.
void follow_changes_in_window(const DocumentChanges& changes, AppHandlePtr app);

}  // namespace quorix_telu
