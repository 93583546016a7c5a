#pragma once
// The paper a print starts with: the page names it (A4, A5, Letter) just before it prints, and
// the shell presets GTK's print dialog with it.

#include <string_view>

namespace quorix_telu {

struct PrintPaper {
  std::string_view name;      // as the page names it
  std::string_view gtk_name;  // GtkPaperSize name (PWG)
};

// Names are compared exactly; anything else is A4, as on the printed page.
PrintPaper print_paper_named(std::string_view name);

}  // namespace quorix_telu
