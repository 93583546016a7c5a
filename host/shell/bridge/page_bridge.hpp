#pragma once
// Every call of the page arrives here as one JSON message and gets exactly one reply. Two
// channels: the eight commands ({"cmd", "args"}) go to the host's dispatcher; the shell's own
// services (application-data folder, path joining, folder creation, file writing) are
// answered here; a file's bytes come in parts (writeFileBegin, writeFilePart, writeFileEnd or
// writeFileAbort), as each message is turned into text on the window's main thread. Both are
// safe on any thread; the window runs them off its main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "page_channel.hpp"
#include "shell/files/stored_files.hpp"

namespace quorix_telu {

// (command name, arguments as a parsed JSON value) -> reply. Must not throw.
using CommandHandler = std::function<PageReply(const std::string& name, nlohmann::json args)>;

class PageBridge {
 public:
  PageBridge(std::filesystem::path app_data_dir, CommandHandler commands);

  // One message of the shell services. Never throws; safe on any thread.
  PageReply handle(std::string_view message_json) const;

  // One command call, parsed once: its arguments go to the handler as they were read, so a
  // document text is moved on, never re-encoded or copied. The message may be a header line
  // ({"cmd", "args", "textArg"}) followed by the text of the argument `textArg` as it stands,
  // which must be UTF-8. Never throws; safe on any thread.
  PageReply run_command(std::string message) const;

 private:
  PageReply handle_checked(std::string_view message_json) const;
  PageReply handle_file_write(const std::string& op, const nlohmann::json& message) const;

  std::filesystem::path app_data_dir_;
  CommandHandler commands_;
  // Files the page is writing in parts, by the number their start answered.
  mutable std::mutex writes_mutex_;
  mutable std::map<std::uint64_t, FileReplacement> writes_;
  mutable std::uint64_t next_write_ = 1;
};

// Standard Base64 (with padding) to bytes; refuses anything else.
bool decode_base64(std::string_view text, std::string& out);

}  // namespace quorix_telu
