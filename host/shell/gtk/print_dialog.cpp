/*
 * Turns a PrintPreset into the page setup and print settings of a WebKit print operation. One
 * paper size, built from the preset's paper name, is shared by both objects. A file printer with
 * PDF output is chosen only when an output file is given and can be turned into a URI.
 */
#include "shell/gtk/print_dialog.hpp"

#include "shell/bridge/print_paper.hpp"

namespace quorix_telu {

void preset_print_operation(WebKitPrintOperation* operation, const PrintPreset& preset) {
  const std::string gtk_name(print_paper_named(preset.paper).gtk_name);
  GtkPaperSize* paper = gtk_paper_size_new(gtk_name.c_str());
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  // Every side gets a zero margin in millimetres.
  for (auto set_margin : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin,
                          gtk_page_setup_set_left_margin, gtk_page_setup_set_right_margin}) {
    set_margin(setup, 0, GTK_UNIT_MM);
  }
  webkit_print_operation_set_page_setup(operation, setup);

  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_paper_size(settings, paper);
  gtk_print_settings_set_orientation(settings, GTK_PAGE_ORIENTATION_PORTRAIT);
  if (!preset.output_file.empty()) {
    gchar* uri = g_filename_to_uri(preset.output_file.c_str(), nullptr, nullptr);
    // A name g_filename_to_uri cannot convert, such as a relative path, leaves the printer unset,
    // and the dialog opens as it would without a file preset.
    if (uri) {
      // The file printer is named in the language GTK speaks (see messages_language.hpp).
      gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
      g_free(uri);
    }
  }
  webkit_print_operation_set_print_settings(operation, settings);

  // The operation has been given both objects, so the references made here are dropped.
  g_object_unref(settings);
  g_object_unref(setup);
  gtk_paper_size_free(paper);
}

}  // namespace quorix_telu
