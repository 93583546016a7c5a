#pragma once
// Names in the application-data folder that belong to the host itself (beside the database,
// `pelmacori.db`): the page's file services never write there.

#include <string_view>

namespace quorix_telu {

// Locked by the running instance for as long as it lives.
inline constexpr std::string_view kInstanceLockFileName = "quorix-telu.lock";
// Where the running instance listens for a second start that hands over to it.
inline constexpr std::string_view kHandoverSocketFileName = "quorix-telu.sock";
// The web view's own storage (web storage, IndexedDB).
inline constexpr std::string_view kWebViewFolderName = "webview";

}  // namespace quorix_telu
