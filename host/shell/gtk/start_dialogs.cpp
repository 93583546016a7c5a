/*
 * Builds and shows the French error dialogs of a start that cannot go on. Both public dialogs pass
 * a heading and details to one modal message dialog. The database text is built by a separate
 * function, so it can be made without showing anything.
 */
#include "shell/gtk/start_dialogs.hpp"

#include <gtk/gtk.h>

#include <cstdio>

namespace quorix_telu {
namespace {

void show_error_dialog(const std::string& heading, const std::string& details) {
  std::fprintf(stderr, "quorix-telu: %s\n%s\n", heading.c_str(), details.c_str());
  std::fflush(stderr);
  if (!gtk_init_check(nullptr, nullptr)) return;  // no display: the text above is all there is
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s", heading.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
  // The dialog has no stock buttons; its single close button is labelled in French here.
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Fermer", GTK_RESPONSE_CLOSE);
  gtk_window_set_title(GTK_WINDOW(dialog), "Quorix Telu");
  // The user may want to copy the folder's or the file's path.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  // Only the list of children is freed after the loop, not the widgets in it.
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* item = labels; item; item = item->next) {
    if (GTK_IS_LABEL(item->data)) gtk_label_set_selectable(GTK_LABEL(item->data), TRUE);
  }
  g_list_free(labels);
  // Focus goes to the close button rather than to the first selectable label.
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE));
  // gtk_dialog_run blocks in its own loop until the dialog is closed, and the dialog is destroyed
  // afterwards.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace

void show_already_open_dialog(const std::filesystem::path& app_data_dir) {
  show_error_dialog("Quorix Telu est déjà ouvert",
                    "Une autre fenêtre de Quorix Telu utilise déjà les données de ce dossier :\n" +
                        app_data_dir.string() +
                        "\n\nElle n'a pas pu être mise au premier plan : retrouvez-la parmi vos fenêtres. "
                        "Une seule fenêtre à la fois peut ouvrir ces données.");
}

DialogText unopenable_database_text(const std::filesystem::path& db_path, const Error& reason) {
  // A full disk gets its own text and leaves out reason.text. Any other kind quotes that text
  // after the file's path.
  if (reason.kind == ErrorKind::disk_full) {
    return {"Le disque est plein",
            "Quorix Telu ne peut pas ouvrir ses données : il ne reste plus de place libre sur le disque.\nFichier : " +
                db_path.string() +
                "\n\nLibérez de la place sur le disque, puis relancez Quorix Telu. Vos données n'ont pas été "
                "modifiées. Quorix Telu va se fermer."};
  }
  return {"Le fichier de données ne peut pas être ouvert",
          "Fichier : " + db_path.string() + "\nRaison donnée par SQLite : " + reason.text +
              "\n\nRien n'a été modifié : le fichier est resté tel quel. Quorix Telu va se fermer."};
}

void show_unopenable_database_dialog(const std::filesystem::path& db_path, const Error& reason) {
  const DialogText text = unopenable_database_text(db_path, reason);
  show_error_dialog(text.heading, text.details);
}

}  // namespace quorix_telu
