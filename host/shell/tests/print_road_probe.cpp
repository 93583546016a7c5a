// The main window's print road with a page of the test's own: serves every file of a folder
// from the application's origin, with prints preset to "Print to File" into the given PDF.
// WebKit ignores print() in a view driven by WebDriver, so the print test runs this window
// without automation and accepts GTK's dialog as a user would.
//
//   print_road_probe <page folder> <application-data folder> <output PDF>

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "fake_asset_table.hpp"
#include "shell/gtk/app_context.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/gtk/messages_language.hpp"

namespace {

using quorix_telu::testing::FakeFile;

std::vector<FakeFile> read_folder(const std::filesystem::path& folder) {
  std::vector<FakeFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    files.push_back({"/" + entry.path().filename().string(), content.str()});
  }
  return files;
}

struct Probe {
  std::unique_ptr<quorix_telu::testing::FakeAssetTable> assets;
  std::unique_ptr<quorix_telu::AppContext> context;
  std::unique_ptr<quorix_telu::MainWindow> window;
  std::filesystem::path app_data_dir;
  std::string output_file;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: print_road_probe <page folder> <application-data folder> <output PDF>\n");
    return 2;
  }
  // As the application window does: the print dialog and the page's own controls speak French.
  quorix_telu::use_french_messages();
  Probe probe;
  probe.assets = std::make_unique<quorix_telu::testing::FakeAssetTable>(read_folder(argv[1]));
  probe.context = std::make_unique<quorix_telu::AppContext>(quorix_telu::build_app_context(probe.assets->table()));
  probe.app_data_dir = argv[2];
  probe.output_file = argv[3];

  GtkApplication* application = gtk_application_new("com.pelmacori.desktop.printprobe", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* app, gpointer data) {
                     auto* state = static_cast<Probe*>(data);
                     quorix_telu::MainWindowOptions options;
                     options.print_to_file = state->output_file;
                     state->window =
                         std::make_unique<quorix_telu::MainWindow>(app, *state->context, state->app_data_dir, options);
                     state->window->load_page();
                   }),
                   &probe);
  char* no_arguments[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(application), 1, no_arguments);
  probe.window.reset();
  g_object_unref(application);
  return status;
}
