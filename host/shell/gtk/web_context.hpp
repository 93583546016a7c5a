#pragma once
// The window's web context: web storage inside the application-data folder, the cache in the
// user's cache folder, French for the web view's own controls.

#include <webkit2/webkit2.h>

#include <filesystem>

namespace quorix_telu {

// Sets, before the web view starts its processes (which inherit the environment), that the page's
// script engine optimises hot code no further than its second optimising tier. Its last tier
// brings in a compiler of its own: a document shown makes the page's start-up code hot enough to
// run it, which maps some 1.5 MB more of the engine's code in the web process and takes CPU
// beside the start, while the page, short tasks on a user's input, ran no slower without it
// (typing and start on the heavy business). A value set by the user is left as it is.
void use_web_process_script_tiers();

// Makes the application-data folder (private to its owner) before WebKit makes its storage in it.
WebKitWebContext* create_web_context(const std::filesystem::path& app_data_dir);

}  // namespace quorix_telu
