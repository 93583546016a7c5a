#pragma once
// The application's own origin: which embedded file answers a request path, its content type,
// and the page's Content-Security-Policy.

#include <string>
#include <string_view>

#include "shell/assets/embedded_assets.hpp"

namespace quorix_telu {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";
inline constexpr const char* kFileScheme = "asset";
// The page's command calls that carry a document in a POST body; the only address of the
// origin that the page's policy lets it connect to.
inline constexpr std::string_view kCommandPath = "/command";

struct AppOriginReply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string content_security_policy;  // pages only
};

// The content type for a file name, from its extension.
std::string_view content_type_for(std::string_view path);

// The page's policy: the fixed directives plus 'self' and the script hashes under script-src.
std::string page_policy(const AssetTable& table, const EmbeddedFile& page);

// Any path answers: a file of the table, or the page itself so the router can take over.
AppOriginReply serve_app_path(const AssetTable& table, std::string_view request_path);

}  // namespace quorix_telu
