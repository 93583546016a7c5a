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

PageReply resolved(std::string json_text) { return PageReply{true, std::move(json_text)}; }
PageReply rejected(std::string text) { return PageReply{false, std::move(text)}; }
PageReply rejected(const Error& error) { return PageReply{false, error.text, error.kind}; }

PageReply reply_null(const Result<void>& result) { return result ? resolved("null") : rejected(result.error()); }

PageReply reply_status(const Result<LanServerStatus>& status) {
  return status ? resolved(lan_status_reply_body(status.value())) : rejected(status.error());
}

// The stored text as it stands, then a line break and a one-line trailer, {"revision": the stored
// revision, "stored": whether a text is stored}: the page parses the text once, and a text that is
// not JSON reaches it as it is (the store has checked that it is UTF-8). The trailer's JSON holds
// no line break, so the last one starts it. It goes after the text so that the text read from the
// store is the reply itself, with no copy (the store leaves room behind it).
PageReply stored_document_reply(StoredDocument stored) {
  std::string reply = stored.text ? std::move(*stored.text) : std::string();
  reply += '\n';
  reply += json{{"revision", stored.revision}, {"stored", stored.text.has_value()}}.dump();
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

// What a command's handler has to work with.
struct CommandCall {
  CommandArgs& args;
  const HostStates& states;
  const AppHandlePtr& app;
};

PageReply read_document(const CommandCall& call) {
  auto stored = read_persisted_app_state(call.states.store);
  if (!stored) return rejected(stored.failure());
  return stored_document_reply(std::move(stored.value()));
}

PageReply write_document(const CommandCall& call) {
  auto text = call.args.text("appStateJson");
  if (!text) return rejected(text.error());
  auto base = call.args.optional_text("baseRevision");
  if (!base) return rejected(base.error());
  auto written = write_persisted_app_state(text.value(), call.states.store, base.value());
  if (!written) return rejected(written.failure());
  return resolved(document_write_json(written.value()));
}

PageReply sync_reminders(const CommandCall& call) {
  auto raw = call.args.required("snapshot");
  if (!raw) return rejected(raw.error());
  auto snapshot = read_reminder_snapshot(*raw.value());
  if (!snapshot) return rejected(call.args.invalid("snapshot", snapshot.error()));
  return reply_null(sync_reminder_snapshot(call.states.reminders, std::move(snapshot.value())));
}

PageReply send_notification(const CommandCall& call) {
  auto handle = require_app(call.app);
  if (!handle) return rejected(handle.error());
  auto title = call.args.text("title");
  if (!title) return rejected(title.error());
  auto body = call.args.text("body");
  if (!body) return rejected(body.error());
  return reply_null(handle.value()->show_notification(title.value(), body.value()));
}

PageReply send_whatsapp(const CommandCall& call) {
  auto handle = require_app(call.app);
  if (!handle) return rejected(handle.error());
  auto phone = call.args.text("phone");
  if (!phone) return rejected(phone.error());
  auto message = call.args.text("message");
  if (!message) return rejected(message.error());
  auto link = open_whatsapp(*handle.value(), phone.value(), std::move(message.value()));
  return link ? resolved(whatsapp_link_json(link.value())) : rejected(link.error());
}

PageReply lan_status(const CommandCall& call) { return reply_status(get_lan_server_status(call.states.lan)); }

PageReply start_lan(const CommandCall& call) {
  auto pin = call.args.text("pin");
  if (!pin) return rejected(pin.error());
  auto port = call.args.port("port");
  if (!port) return rejected(port.error());
  return reply_status(start_lan_server(pin.value(), port.value(), call.states.lan));
}

PageReply stop_lan(const CommandCall& call) { return reply_status(stop_lan_server(call.states.lan)); }

struct Command {
  std::string_view name;
  PageReply (*run)(const CommandCall&);
};

// Every command the page may call, by the name it calls it.
constexpr std::array kCommands = {
    Command{"read_persisted_app_state", read_document},
    Command{"write_persisted_app_state", write_document},
    Command{"sync_reminder_snapshot", sync_reminders},
    Command{"send_native_notification", send_notification},
    Command{"open_whatsapp", send_whatsapp},
    Command{"get_lan_server_status", lan_status},
    Command{"start_lan_server", start_lan},
    Command{"stop_lan_server", stop_lan},
};

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

PageReply command_dispatcher(const std::string& name, json args, const HostStates& states, const AppHandlePtr& app) {
  try {
    const Command* command = find_command(name);
    if (!command) return rejected("Command " + name + " not found");
    if (!args.is_object()) return rejected("invalid args for command `" + name + "`: expected a JSON object");
    CommandArgs command_args(name, args);
    return command->run(CommandCall{command_args, states, app});
  } catch (const std::exception& error) {
    return rejected("Command " + name + " failed: " + error.what());
  } catch (...) {
    return rejected("Command " + name + " failed");
  }
}

}  // namespace quorix_telu
