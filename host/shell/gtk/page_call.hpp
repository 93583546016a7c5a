#pragma once
// The page's calls that wait for a reply ("ipc" and "command" channels): each is answered on
// the main thread, whichever thread works out the answer, and the WebKit objects it holds
// are released there too.

#include <webkit2/webkit2.h>

#include <functional>

#include "shell/bridge/command_thread.hpp"
#include "shell/bridge/page_bridge.hpp"

namespace quorix_telu {

// Main thread only: the reply and its script context belong to it.
void send_page_reply(WebKitScriptMessageReply* reply, JSCContext* context, const PageReply& answer);

// Runs `work` on `thread`, then answers the call with its result on the main thread. Called on
// the main thread; `work` keeps no WebKit object.
void answer_on_thread(CommandThread& thread, WebKitScriptMessageReply* reply, JSCContext* context,
                      std::function<PageReply()> work);

}  // namespace quorix_telu
