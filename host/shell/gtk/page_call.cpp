#include "shell/gtk/page_call.hpp"

#include <memory>
#include <utility>

#include "shell/bridge/page_refusal.hpp"
#include "shell/gtk/heap_release.hpp"
#include "shell/gtk/main_thread.hpp"

namespace quorix_telu {
namespace {

// One call on its way: its reply and script context, referenced on the main thread and
// released there, even when the last owner lets go on another thread.
class PendingCall {
 public:
  PendingCall(WebKitScriptMessageReply* reply, JSCContext* context, std::function<PageReply()> work)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        work_(std::move(work)) {}
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  ~PendingCall() {
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    auto release = [reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (on_main_thread()) {
      release();
    } else {
      post_to_main_thread(release);
    }
  }

  // On the worker thread. The work and what it holds (a document's text) go once it has run.
  PageReply run() {
    PageReply answer = work_();
    work_ = nullptr;
    return answer;
  }

  void send(const PageReply& answer) const { send_page_reply(reply_, context_, answer); }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::function<PageReply()> work_;
};

}  // namespace

void send_page_reply(WebKitScriptMessageReply* reply, JSCContext* context, const PageReply& answer) {
  if (answer.ok) {
    // By length: a stored text is handed on as it stands, even with a NUL inside.
    GBytes* bytes = g_bytes_new_static(answer.body.data(), answer.body.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(reply, page_refusal_text(answer).c_str());
  }
}

void answer_on_thread(CommandThread& thread, WebKitScriptMessageReply* reply, JSCContext* context,
                      std::function<PageReply()> work) {
  auto call = std::make_shared<PendingCall>(reply, context, std::move(work));
  thread.post([call]() mutable {
    PageReply answer = call->run();
    // The job hands its only reference over: nothing of the call stays on this thread.
    post_to_main_thread([call = std::move(call), answer = std::move(answer)] {
      call->send(answer);
      if (answer.body.size() >= kLargeReplyBytes) release_free_heap_soon();
    });
  });
}

}  // namespace quorix_telu
