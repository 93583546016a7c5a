/*
 * Checks the French text of the dialog shown when the database file cannot be opened at start-up:
 * the heading chosen for each error kind, and the exact wording of the details.
 */
#include "shell/gtk/start_dialogs.hpp"

#include <gtest/gtest.h>

namespace quorix_telu {
namespace {

TEST(StartDialogs, AFullDiskIsSaidAsSuchAndOtherReasonsAreNamed) {
  const std::filesystem::path db = "/home/u/.local/share/com.pelmacori.desktop/pelmacori.db";
  const struct {
    Error reason;
    const char* heading;
  } cases[] = {
      {{"database or disk is full", ErrorKind::disk_full}, "Le disque est plein"},
      {{"No space left on device (os error 28)", ErrorKind::disk_full}, "Le disque est plein"},
      {{"disk I/O error", ErrorKind::io_error}, "Le fichier de données ne peut pas être ouvert"},
      {{"database disk image is malformed", ErrorKind::damaged}, "Le fichier de données ne peut pas être ouvert"},
  };
  // Both disk_full reasons share one heading, whatever their wording; io_error and damaged share
  // the other. Every case names the file on a line of its own.
  for (const auto& c : cases) {
    const DialogText text = unopenable_database_text(db, c.reason);
    EXPECT_EQ(text.heading, c.heading) << c.reason.text;
    EXPECT_NE(text.details.find("Fichier : " + db.string() + "\n"), std::string::npos) << text.details;
  }
  EXPECT_EQ(unopenable_database_text(db, {"disk I/O error", ErrorKind::io_error}).details,
            "Fichier : " + db.string() +
                "\nRaison donnée par SQLite : disk I/O error\n\nRien n'a été modifié : le fichier est resté tel quel. "
                "Quorix Telu va se fermer.");
  // For a full disk the details change shape: the explanation comes before the file line and
  // SQLite's reason is left out, whereas for io_error the reason follows the file line word for
  // word.
  EXPECT_EQ(unopenable_database_text(db, {"database or disk is full", ErrorKind::disk_full}).details,
            "Quorix Telu ne peut pas ouvrir ses données : il ne reste plus de place libre sur le disque.\nFichier : " +
                db.string() +
                "\n\nLibérez de la place sur le disque, puis relancez Quorix Telu. Vos données n'ont pas été "
                "modifiées. Quorix Telu va se fermer.");
}

}  // namespace
}  // namespace quorix_telu
