#pragma once
// Every call of the page arrives here as one JSON message and gets exactly one reply: the
// eight commands go to the host's dispatcher, the shell's own services (application-data
// folder, path joining, folder creation, file writing) are answered here.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quorix_telu {

struct BridgeReply {
  bool ok = false;
  std::string body;  // ok: JSON text; otherwise the rejection's message
};

// (command name, arguments as a JSON object text) -> reply. Must not throw.
using CommandHandler = std::function<BridgeReply(const std::string& name, const std::string& args_json)>;

class PageBridge {
 public:
  PageBridge(std::filesystem::path app_data_dir, CommandHandler commands);

  // One message of the page's shell API. Never throws.
  BridgeReply handle(std::string_view message_json) const;

 private:
  BridgeReply handle_checked(std::string_view message_json) const;

  std::filesystem::path app_data_dir_;
  CommandHandler commands_;
};

// Standard Base64 (with padding) to bytes; refuses anything else.
bool decode_base64(std::string_view text, std::string& out);

}  // namespace quorix_telu
