#include <array>
#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/command_args.hpp"
#include "app/host.hpp"
#include "app/whatsapp.hpp"
#include "lan/lan_commands.hpp"
#include "reminders/reminder_engine.hpp"
#include "reminders/snapshot_reader.hpp"

namespace quorix_telu {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 8> kCommandNames = {
    "read_persisted_app_state",
    "write_persisted_app_state",
    "sync_reminder_snapshot",
    "send_native_notification",
    "open_whatsapp",
    "get_lan_server_status",
    "start_lan_server",
    "stop_lan_server",
};

CommandReply resolved(std::string json_text) { return CommandReply{true, std::move(json_text)}; }
CommandReply rejected(std::string text) { return CommandReply{false, std::move(text)}; }

CommandReply reply_null(const Result<void>& result) { return result ? resolved("null") : rejected(result.error()); }

CommandReply reply_status(const Result<LanServerStatus>& status) {
  return status ? resolved(lan_status_reply_body(status.value())) : rejected(status.error());
}

// A one-line header, {"revision": the stored revision, "stored": whether a text is stored}, then
// the stored text as it stands: the page parses the text once, and a text that is not JSON
// reaches it as it is (the store has checked that it is UTF-8). The header's JSON holds no line
// break, so the first one ends it.
CommandReply stored_document_reply(const StoredDocument& stored) {
  std::string reply = json{{"revision", stored.revision}, {"stored", stored.text.has_value()}}.dump();
  reply.reserve(reply.size() + 1 + (stored.text ? stored.text->size() : 0));
  reply += '\n';
  if (stored.text) reply += *stored.text;
  return resolved(std::move(reply));
}

// {"saved": whether the text was stored, "revision": the revision stored now}
std::string document_write_json(const DocumentWrite& written) {
  return json{{"saved", written.written}, {"revision", written.revision}}.dump();
}

Result<AppHandle*> require_app(const AppHandlePtr& app) {
  if (!app) return Error{"Application handle is not available"};
  return app.get();
}

CommandReply run_command(const std::string& name, json& args_json, const HostStates& states, const AppHandlePtr& app) {
  CommandArgs args(name, args_json);

  if (name == "read_persisted_app_state") {
    auto stored = read_persisted_app_state(states.store);
    if (!stored) return rejected(stored.error());
    return stored_document_reply(stored.value());
  }
  if (name == "write_persisted_app_state") {
    auto text = args.text("appStateJson");
    if (!text) return rejected(text.error());
    auto base = args.optional_text("baseRevision");
    if (!base) return rejected(base.error());
    auto written = write_persisted_app_state(text.value(), states.store, states.lan, base.value());
    if (!written) return rejected(written.error());
    return resolved(document_write_json(written.value()));
  }
  if (name == "sync_reminder_snapshot") {
    auto raw = args.required("snapshot");
    if (!raw) return rejected(raw.error());
    auto snapshot = read_reminder_snapshot(*raw.value());
    if (!snapshot) return rejected(args.invalid("snapshot", snapshot.error()));
    return reply_null(sync_reminder_snapshot(states.reminders, std::move(snapshot.value())));
  }
  if (name == "send_native_notification") {
    auto handle = require_app(app);
    if (!handle) return rejected(handle.error());
    auto title = args.text("title");
    if (!title) return rejected(title.error());
    auto body = args.text("body");
    if (!body) return rejected(body.error());
    return reply_null(handle.value()->show_notification(title.value(), body.value()));
  }
  if (name == "open_whatsapp") {
    auto handle = require_app(app);
    if (!handle) return rejected(handle.error());
    auto phone = args.text("phone");
    if (!phone) return rejected(phone.error());
    auto message = args.text("message");
    if (!message) return rejected(message.error());
    auto link = open_whatsapp(*handle.value(), phone.value(), std::move(message.value()));
    return link ? resolved(whatsapp_link_json(link.value())) : rejected(link.error());
  }
  if (name == "get_lan_server_status") return reply_status(get_lan_server_status(states.lan));
  if (name == "start_lan_server") {
    auto pin = args.text("pin");
    if (!pin) return rejected(pin.error());
    auto port = args.port("port");
    if (!port) return rejected(port.error());
    return reply_status(start_lan_server(pin.value(), port.value(), states.lan));
  }
  return reply_status(stop_lan_server(states.lan));
}

}  // namespace

CommandReply command_dispatcher(const std::string& name, json args, const HostStates& states, const AppHandlePtr& app) {
  try {
    bool known = false;
    for (std::string_view command : kCommandNames) known = known || command == name;
    if (!known) return rejected("Command " + name + " not found");
    if (!args.is_object()) return rejected("invalid args for command `" + name + "`: expected a JSON object");
    return run_command(name, args, states, app);
  } catch (const std::exception& error) {
    return rejected("Command " + name + " failed: " + error.what());
  } catch (...) {
    return rejected("Command " + name + " failed");
  }
}

}  // namespace quorix_telu
