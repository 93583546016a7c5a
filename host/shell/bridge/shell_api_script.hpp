#pragma once
// The script the shell injects at document start into pages of its own origin: the front
// end's shell API (window.__QUORIX_SHELL__) over the "command" and "ipc" message channels, the
// receiver of the host's events, and the before-close handlers.

#include <cstdint>
#include <string>

namespace quorix_telu {

// The name of the page function the host calls to deliver an event.
inline constexpr const char* kEventReceiver = "__QUORIX_SHELL_EVENT__";

// The body of the async function the window runs on a close request: the page's
// before-close handlers, awaited.
inline constexpr const char* kBeforeCloseCall =
    "const run = window.__QUORIX_SHELL_BEFORE_CLOSE__;\n"
    "if (typeof run === \"function\") await run();\n"
    "return null;";

// process_start_ms: the Unix time in ms at which the process started; the script logs the
// page's first render relative to it.
std::string shell_api_script(std::int64_t process_start_ms);

// The JavaScript statement that delivers one event; ASCII only.
std::string event_delivery_script(const std::string& event, const std::string& payload_json);

}  // namespace quorix_telu
