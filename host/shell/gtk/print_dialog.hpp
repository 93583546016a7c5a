#pragma once
// The web view's print request: WebKit opens GTK's print dialog for the frame that asked when the
// handler declines the request; the handler only presets the dialog.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace quorix_telu {

struct PrintPreset {
  std::string_view paper = "A4";  // as the page named it
  std::string output_file;        // test mode: "Print to File" into this PDF; empty otherwise
};

// Paper (portrait, no margins: the page draws its own) and, in test mode, the file printer.
void preset_print_operation(WebKitPrintOperation* operation, const PrintPreset& preset);

}  // namespace quorix_telu
