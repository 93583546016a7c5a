#include "shell/bridge/shell_api_script.hpp"

#include <nlohmann/json.hpp>

namespace quorix_telu {
namespace {

// The script returns early when the shell is already installed or a channel is missing.
// postCommand tests a body's length in UTF-16 code units but splits it by UTF-8 bytes: a 3 MiB
// ASCII body makes ceil(3145728 / 524288) = 6 parts. Part 0 carries the call's query, and its
// reply is the call's reply; parts 1 to 5 follow one at a time, with their failures swallowed.
// readDocument splits its reply at the last newline: TEXT followed by {"revision":4,"stored":true}
// gives text TEXT and revision 4, while stored false gives null text.
constexpr const char* kScript = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (window.__QUORIX_SHELL__ || !handlers || !handlers.ipc || !handlers.command) return;
  // A refusal the host gave a kind (a store's failure) comes as {"kind", "message"}: the page's
  // Error carries both, and the page words it from the kind. Any other refusal is its text.
  const refusal = (text) => {
    try {
      const carried = JSON.parse(text);
      if (carried && typeof carried.kind === "string" && typeof carried.message === "string")
        return Object.assign(new Error(carried.message), { kind: carried.kind });
    } catch {}
    return new Error(text);
  };
  const refused = (error) => {
    throw refusal(error instanceof Error ? error.message : String(error));
  };
  // Commands travel on a channel of their own: the host runs them off the window's thread.
  const send = (channel, message) =>
    channel.postMessage(JSON.stringify(message)).then((reply) => JSON.parse(reply), refused);
  const call = (message) => send(handlers.ipc, message);
  const COMMAND_URL = "app://localhost/command";
  // A body over 1 MiB goes in parts: the window copies each request's body on its main thread as
  // it comes, which for a document of many MiB in one body held the window. The first POST is the
  // call and gets its reply; the others follow it one at a time (requests that come together are
  // taken in one stretch), each named by the call and its index.
  const WHOLE_BYTES = 1024 * 1024;
  const PART_BYTES = 512 * 1024;
  const postCommand = (body) => {
    if (body.length <= WHOLE_BYTES) return fetch(COMMAND_URL, { method: "POST", body });
    const bytes = new TextEncoder().encode(body);
    const count = Math.ceil(bytes.length / PART_BYTES);
    const query = `${COMMAND_URL}?call=${crypto.randomUUID()}&parts=${count}`;
    const part = (index) => ({ method: "POST", body: bytes.subarray(index * PART_BYTES, (index + 1) * PART_BYTES) });
    const reply = fetch(query, part(0));
    (async () => {
      for (let index = 1; index < count; index++) await fetch(`${query}&part=${index}`, part(index));
    })().catch(() => {});
    return reply;
  };
  // The read answers the stored text as it stands, which the page parses itself, and then a last
  // line ({revision, stored}): the text is never escaped into a reply and parsed twice. It is
  // the body of the reply to a POST to the command path, as bytes: the window never turns a
  // document into a script value (which held its main thread, and its memory, for a large one).
  const readDocument = async () => {
    const response = await fetch(COMMAND_URL, {
      method: "POST",
      body: JSON.stringify({ cmd: "read_persisted_app_state", args: {} }),
    });
    const reply = new TextDecoder().decode(await response.arrayBuffer());
    if (!response.ok) throw refusal(reply);
    const end = reply.lastIndexOf("\n");
    const trailer = JSON.parse(reply.slice(end + 1));
    return { text: trailer.stored ? reply.slice(0, end) : null, revision: trailer.revision };
  };
  // The write sends a header line and then the document's text as it stands (the host puts it
  // back as the argument "appStateJson"): a text of many MiB is never escaped into the message.
  // It goes as the body of a POST to the command path, which reaches the host as bytes; the host
  // answers 200 and the reply's JSON, or another status and the refusal (as above).
  const writeDocument = async (args) => {
    const { appStateJson, ...rest } = args;
    const header = JSON.stringify({ cmd: "write_persisted_app_state", args: rest, textArg: "appStateJson" });
    const response = await postCommand(header + "\n" + appStateJson);
    const reply = await response.text();
    if (!response.ok) throw refusal(reply);
    return JSON.parse(reply);
  };
  // The page's first command is the read of the document: it is sent now, while the page's own
  // script still loads, and handed over when the first command the page makes is that read.
  let earlyRead = window.top === window ? readDocument() : null;
  if (earlyRead) earlyRead.catch(() => {}); // the page sees a failure when it takes the read
  const takeEarlyRead = (cmd) => {
    const early = earlyRead;
    earlyRead = null;
    return cmd === "read_persisted_app_state" ? early : null;
  };

  const listeners = new Map();
  Object.defineProperty(window, "__QUORIX_SHELL_EVENT__", {
    value: (event, payload) => {
      earlyRead = null; // a phone's write may have made it old: the page reads afresh
      for (const handler of Array.from(listeners.get(event) || [])) {
        try {
          handler(payload);
        } catch (error) {
          console.error("shell event handler failed", event, error);
        }
      }
    },
  });

  // Work the page finishes before the window closes; the last registered runs first.
  const beforeClose = [];
  Object.defineProperty(window, "__QUORIX_SHELL_BEFORE_CLOSE__", {
    value: async () => {
      for (const entry of beforeClose.slice().reverse()) {
        try {
          await entry.handler();
        } catch (error) {
          console.error("before-close handler failed", error);
        }
      }
    },
  });

  const WRITE_PART_BYTES = 512 * 1024;
  const toBase64 = (bytes) => {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  };

  // The host runs the commands one at a time in the order they were made, and they end in that
  // order too: a write's answer comes back by another road (a POST's reply) than the others' (a
  // message's), often later, so a call's outcome waits for the outcomes of the calls before it.
  // Otherwise a read made after a write could end first, with the revision the write made.
  let lastEnded = Promise.resolve();
  const inOrder = (call) => {
    call.catch(() => {}); // a failure waiting its turn is not unhandled: the outcome carries it
    const outcome = lastEnded.then(() => call);
    lastEnded = outcome.catch(() => {});
    return outcome;
  };

  const shell = {
    invoke: (cmd, args) =>
      inOrder(
        takeEarlyRead(cmd) ??
          (cmd === "read_persisted_app_state"
            ? readDocument()
            : cmd === "write_persisted_app_state" && typeof args?.appStateJson === "string"
              ? writeDocument(args)
              : send(handlers.command, { cmd: String(cmd), args: args ?? {} })),
      ),
    listen: (event, handler) => {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = (payload) => handler(payload);
      listeners.get(name).add(entry);
      return Promise.resolve(() => {
        const set = listeners.get(name);
        if (set) set.delete(entry);
      });
    },
    appDataDir: () => call({ op: "appDataDir" }),
    join: (...parts) => call({ op: "join", parts: parts.map(String) }),
    mkdir: (relativePath) => call({ op: "mkdir", path: String(relativePath) }).then(() => undefined),
    // In parts: the window turns each message into text on its main thread, which a file of
    // many MiB in one message would hold for seconds.
    writeFile: async (relativePath, bytes) => {
      const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
      const id = await call({ op: "writeFileBegin", path: String(relativePath) });
      try {
        for (let offset = 0; offset < data.length; offset += WRITE_PART_BYTES) {
          await call({ op: "writeFilePart", id, data: toBase64(data.subarray(offset, offset + WRITE_PART_BYTES)) });
        }
        await call({ op: "writeFileEnd", id });
      } catch (error) {
        call({ op: "writeFileAbort", id }).catch(() => {});
        throw error;
      }
    },
    // Names the paper of the print about to start; the window presets its print dialog with it.
    preparePrint: (paperSize) => {
      const handler = window.webkit.messageHandlers.printPaper;
      if (handler) handler.postMessage(String(paperSize));
    },
    onBeforeClose: (handler) => {
      const entry = { handler };
      beforeClose.push(entry);
      return () => {
        const index = beforeClose.indexOf(entry);
        if (index >= 0) beforeClose.splice(index, 1);
      };
    },
    fileUrl: (absolutePath) =>
      "asset://localhost" + String(absolutePath).split("/").map(encodeURIComponent).join("/"),
  };
  Object.defineProperty(window, "__QUORIX_SHELL__", { value: Object.freeze(shell) });

  // Start-up times for the benchmarks: the first frame, and the frame that shows the document the
  // page loaded (the page marks the moment it has put it on screen).
  const processStart = __PROCESS_START_MS__;
  if (window.top === window && processStart > 0) {
    const log = (what) => console.info("quorix-telu: " + what);
    const sinceStart = (epochMs) => Math.round(epochMs - processStart) + " ms after process start";
    const afterPaint = (run) => requestAnimationFrame(() => setTimeout(run, 0));
    window.addEventListener("load", () => afterPaint(() => log("first render " + sinceStart(Date.now()))));
    new PerformanceObserver((entries, observer) => {
      const mark = entries.getEntriesByName("quorix-telu:document-shown")[0];
      if (!mark) return;
      observer.disconnect();
      const shownAt = performance.timeOrigin + mark.startTime;
      const invoices = mark.detail && mark.detail.invoices;
      afterPaint(() => log("document painted " + sinceStart(Date.now()) + " (" + invoices + " invoices; in the page " +
        sinceStart(shownAt) + ")"));
    }).observe({ type: "mark" });
  }
})();
)JS";

}  // namespace

// The page measures Date.now() against the number put in here. With 0 or a negative value the
// benchmark logging stays off, because the script only logs when processStart is above 0 and the
// page is the top window.
std::string shell_api_script(std::int64_t process_start_ms) {
  std::string script(kScript);
  constexpr std::string_view kPlaceholder = "__PROCESS_START_MS__";
  // The literal holds the placeholder exactly once, so find does not return npos here and one
  // replace covers it. For example, 12345 turns that line into const processStart = 12345;.
  script.replace(script.find(kPlaceholder), kPlaceholder.size(), std::to_string(process_start_ms));
  return script;
}

// Produces one statement that calls the receiver with two JSON literals; in a page without the
// receiver the && stops at the test and no call is made. Event "sync" with payload {"n":1} gives
// window.__QUORIX_SHELL_EVENT__ && window.__QUORIX_SHELL_EVENT__("sync", {"n":1});.
std::string event_delivery_script(const std::string& event, const std::string& payload_json) {
  using nlohmann::json;
  // Re-encoding makes the text ASCII and proves the payload is JSON, not script.
  json payload = json::parse(payload_json, nullptr, false);
  // A payload that fails to parse does not stop the event: it still reaches the page, with null as
  // its payload.
  if (payload.is_discarded()) payload = nullptr;
  const std::string event_text = json(event).dump(-1, ' ', true, json::error_handler_t::replace);
  // The payload is re-dumped the same way, so only a JSON value, never the caller's raw text,
  // lands in the argument list.
  const std::string payload_text = payload.dump(-1, ' ', true, json::error_handler_t::replace);
  return std::string("window.") + kEventReceiver + " && window." + kEventReceiver + "(" + event_text + ", " +
         payload_text + ");";
}

}  // namespace quorix_telu
