#pragma once
// The two custom schemes of the web view: "app" serves the embedded front end as the
// application's origin, "asset" serves stored files of the application-data folder.

#include <webkit2/webkit2.h>

#include <filesystem>

#include "page_channel.hpp"
#include "shell/assets/embedded_assets.hpp"

namespace quorix_telu {

// What the "app" scheme answers: the embedded files, and the page's command calls that carry a
// document in their body (POST to kCommandPath), handed to `command` on the main thread, which
// must finish the request (answer_command_request).
struct AppSchemeRoutes {
  const AssetTable* assets = nullptr;
  void (*command)(WebKitURISchemeRequest* request, void* data) = nullptr;
  void* command_data = nullptr;
};

// Both tables, the routes and the folder must outlive the context.
void register_app_scheme(WebKitWebContext* context, const AppSchemeRoutes* routes);
void register_file_scheme(WebKitWebContext* context, const std::filesystem::path* app_data_dir);

// A command call's reply, 200 and the reply's text, or 400 and the refusal (the page rejects the
// call with that text). Made on the thread that answered the call: the text (a whole document,
// for a read) moves into the reply's stream there, never copied on the main thread.
class CommandReply {
 public:
  explicit CommandReply(PageReply answer);
  CommandReply(const CommandReply& other);
  CommandReply& operator=(const CommandReply&) = delete;
  ~CommandReply();

 private:
  friend void answer_command_request(WebKitURISchemeRequest* request, const CommandReply& reply);
  bool ok_;
  gint64 size_ = 0;
  GInputStream* stream_ = nullptr;  // one reference of its own
};

// Main thread: finishes a command call with its reply.
void answer_command_request(WebKitURISchemeRequest* request, const CommandReply& reply);

}  // namespace quorix_telu
