/* The floor the window's start-up is measured against: a bare GTK window with a WebKitWebView,
 * set up as the application's view is (software rendering where there is no GPU, console to
 * standard output), loading a static page that holds the document and draws its first list
 * with plain DOM. The page logs "document painted <ms> ms after process start" on the frame
 * after it drew, as the application does.
 * Usage: startup_anchor <absolute path of the page> */
#include <dirent.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

/* Field 22 of /proc/self/stat (start time in clock ticks after boot) as Unix milliseconds. */
static long long process_start_unix_ms(void) {
  char text[1024];
  FILE* file = fopen("/proc/self/stat", "r");
  if (!file) return 0;
  size_t length = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[length] = '\0';
  char* field = strrchr(text, ')');
  if (!field) return 0;
  unsigned long long start_ticks = 0;
  for (int index = 2; index < 22 && field; ++index) field = strchr(field + 1, ' ');
  if (!field || sscanf(field + 1, "%llu", &start_ticks) != 1) return 0;
  struct timespec boot, real;
  clock_gettime(CLOCK_BOOTTIME, &boot);
  clock_gettime(CLOCK_REALTIME, &real);
  const long long boot_ms = boot.tv_sec * 1000LL + boot.tv_nsec / 1000000;
  const long long real_ms = real.tv_sec * 1000LL + real.tv_nsec / 1000000;
  return real_ms - (boot_ms - (long long)(start_ticks * 1000 / sysconf(_SC_CLK_TCK)));
}

static gboolean has_gpu_render_node(void) {
  DIR* dir = opendir("/dev/dri");
  if (!dir) return FALSE;
  gboolean found = FALSE;
  for (struct dirent* entry; (entry = readdir(dir));) found |= strncmp(entry->d_name, "renderD", 7) == 0;
  closedir(dir);
  return found;
}

int main(int argc, char** argv) {
  const long long started = process_start_unix_ms();
  if (argc != 2 || argv[1][0] != '/') {
    fprintf(stderr, "usage: startup_anchor <absolute path of the page>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  if (!has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 920);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);

  char* uri = g_filename_to_uri(argv[1], NULL, NULL);
  char* with_start = g_strdup_printf("%s?start=%lld", uri, started);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), with_start);
  g_free(with_start);
  g_free(uri);
  gtk_main();
  return 0;
}
