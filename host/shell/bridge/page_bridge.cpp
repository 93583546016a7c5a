/*
 * Answers the page's calls in two ways. handle parses a JSON message with an "op" and serves the
 * shell operations: the data folder, path joining, folder creation and chunked file writes.
 * run_command reads a JSON header line, can attach raw text after it, and passes the command name
 * and arguments to the command handler. Both turn any exception into a rejected reply. Chunked
 * writes share a map from increasing ids to open replacements, guarded by one mutex. A write is
 * begun, given Base64 parts, then ended or aborted.
 */
#include "shell/bridge/page_bridge.hpp"

#include <exception>

#include <nlohmann/json.hpp>

#include "text/utf8.hpp"

namespace quorix_telu {
namespace {

using nlohmann::json;

PageReply reject(std::string text) { return {false, std::move(text)}; }
// The value is dumped as JSON text, so a path reaches the page quoted.
PageReply resolve(const json& value) { return {true, value.dump()}; }

// A string field of the message, or nullptr.
const std::string* string_field(const json& message, const char* key) {
  // Returns nullptr both when the key is absent and when its value is not a string, such as
  // {"op":5}.
  const auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

PageBridge::PageBridge(std::filesystem::path app_data_dir, CommandHandler commands)
    : app_data_dir_(std::move(app_data_dir)), commands_(std::move(commands)) {}

PageReply PageBridge::handle(std::string_view message_json) const {
  try {
    return handle_checked(message_json);
  } catch (const std::exception& error) {
    return reject(std::string("Shell call failed: ") + error.what());
  } catch (...) {
    return reject("Shell call failed");
  }
}

PageReply PageBridge::run_command(std::string message) const {
  try {
    // A call may carry one text argument after its header line, as it stands: a document of
    // many MiB is then never escaped into the message by the page nor unescaped here.
    const auto newline = message.find('\n');
    const std::string_view header =
        newline == std::string::npos ? std::string_view(message) : std::string_view(message).substr(0, newline);
    // Without exceptions, malformed text parses to a discarded value, which is not an object and
    // so is rejected.
    json parsed = json::parse(header, nullptr, false);
    if (!parsed.is_object()) return reject("Malformed shell call");
    const std::string* name = string_field(parsed, "cmd");
    if (!name) return reject("Malformed shell call: missing command name");
    const auto args = parsed.find("args");
    // Missing or null args become an empty object so a carried text can be added to them.
    json taken = args == parsed.end() || args->is_null() ? json::object() : std::move(*args);
    // For example, the header {"cmd":"x","args":{"a":1},"textArg":"doc"} followed by a newline and
    // a text gives the arguments {"a":1,"doc":<text>}.
    if (newline != std::string::npos) {
      const std::string* carried_name = string_field(parsed, "textArg");
      if (!carried_name || !taken.is_object()) return reject("Malformed shell call: a text without its name");
      // The message may come as bytes: the text must be UTF-8, as every stored text is.
      if (!utf8::is_valid(std::string_view(message).substr(newline + 1)))
        return reject("Malformed shell call: the text is not UTF-8");
      message.erase(0, newline + 1);  // in place: the text is not copied
      taken[*carried_name] = std::move(message);
    }
    return commands_(*name, std::move(taken));
  } catch (const std::exception& error) {
    return reject(std::string("Shell call failed: ") + error.what());
  } catch (...) {
    return reject("Shell call failed");
  }
}

PageReply PageBridge::handle_checked(std::string_view message_json) const {
  const json message = json::parse(message_json, nullptr, false);
  if (!message.is_object()) return reject("Malformed shell call");
  const std::string* op = string_field(message, "op");
  if (!op) return reject("Malformed shell call");

  if (*op == "appDataDir") {
    // lexically_normal works only on the text and never looks at the disk.
    return resolve(app_data_dir_.lexically_normal().string());
  }
  if (*op == "join") {
    const auto parts = message.find("parts");
    if (parts == message.end() || !parts->is_array()) return reject("join needs a list of texts");
    // With std::filesystem's /=, an absolute part replaces everything joined before it.
    std::filesystem::path joined;
    for (const auto& part : *parts) {
      if (!part.is_string()) return reject("join needs a list of texts");
      joined /= part.get<std::string>();
    }
    std::string text = joined.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return resolve(text);
  }
  if (*op == "mkdir") {
    const std::string* path = string_field(message, "path");
    if (!path) return reject("mkdir needs a path");
    // The folder call's error text is passed to the page unchanged.
    auto made = make_folder_inside(app_data_dir_, *path);
    return made ? resolve(nullptr) : reject(made.error());
  }
  // Every op with this prefix goes to handle_file_write, which refuses any name it does not know.
  if (op->starts_with("writeFile")) return handle_file_write(*op, message);
  return reject("Unknown shell call " + *op);
}

PageReply PageBridge::handle_file_write(const std::string& op, const json& message) const {
  // The lock covers the map, the id counter and the file work itself, so writes from different
  // threads take turns.
  std::lock_guard lock(writes_mutex_);
  if (op == "writeFileBegin") {
    const std::string* path = string_field(message, "path");
    if (!path) return reject("writeFileBegin needs a path");
    auto replacement = FileReplacement::begin(app_data_dir_, *path);
    if (!replacement) return reject(replacement.error());
    // Ids come from an increasing counter, so a finished write's id is not handed out again.
    const std::uint64_t id = next_write_++;
    writes_.emplace(id, std::move(replacement.value()));
    return resolve(id);
  }
  const auto id = message.find("id");
  // Negative and fractional ids are refused here, before any lookup.
  if (id == message.end() || !id->is_number_unsigned()) return reject(op + " needs the number of its write");
  const auto write = writes_.find(id->get<std::uint64_t>());
  if (op == "writeFileAbort") {
    // Abort succeeds even for an id that is unknown or already finished.
    if (write != writes_.end()) writes_.erase(write);
    return resolve(nullptr);
  }
  if (write == writes_.end()) return reject(op + ": no such write in progress");
  if (op == "writeFilePart") {
    const std::string* data = string_field(message, "data");
    std::string bytes;
    // Bad data ends the whole write. Later parts for that id get "no such write in progress".
    if (!data || !decode_base64(*data, bytes)) {
      writes_.erase(write);
      return reject("writeFilePart: the bytes are not valid Base64");
    }
    auto appended = write->second.append(bytes);
    if (appended) return resolve(nullptr);
    writes_.erase(write);
    return reject(appended.error());
  }
  if (op == "writeFileEnd") {
    // The entry is removed whether or not the commit succeeded, so a failed end cannot be retried.
    auto committed = write->second.commit();
    writes_.erase(write);
    return committed ? resolve(nullptr) : reject(committed.error());
  }
  return reject("Unknown shell call " + op);
}

// Accepts only the standard alphabet, no whitespace, a length that is a multiple of 4, and '='
// only in the last group at positions 2 and 3. After a refusal, out may hold part of the bytes.
bool decode_base64(std::string_view text, std::string& out) {
  auto value_of = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Empty text passes and yields no bytes.
  if (text.size() % 4 != 0) return false;
  out.clear();
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + static_cast<std::size_t>(j)];
      // '=' in position 0 or 1, or in an earlier group, reaches value_of and is refused. "A=A="
      // fails that way.
      if (c == '=' && last && j >= 2) {
        ++padding;
        values[j] = 0;
        continue;
      }
      if (padding > 0) return false;  // data after padding
      values[j] = value_of(c);
      if (values[j] < 0) return false;
    }
    // "AAE=" gives 0, 0, 4 and a pad, so the group is 4<<6 = 256. The bytes are 0x00 and 0x01, and
    // the third is dropped.
    const unsigned group = (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
                           (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
    out.push_back(static_cast<char>((group >> 16) & 0xff));
    // One pad keeps two bytes and two pads keep one.
    if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xff));
    if (padding < 1) out.push_back(static_cast<char>(group & 0xff));
  }
  return true;
}

}  // namespace quorix_telu
