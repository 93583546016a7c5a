#pragma once
// The French dialogs of a start that cannot go on. Each also writes its text on standard
// error and returns once the user has closed it (at once when there is no display).

#include <filesystem>
#include <string>

#include "result.hpp"

namespace quorix_telu {

struct DialogText {
  std::string heading;
  std::string details;
};

// What the dialog says of a database the start could not open or read whole: an error of the
// full-disk kind as such, anything else with SQLite's reason.
DialogText unopenable_database_text(const std::filesystem::path& db_path, const Error& reason);

// Another instance holds the application-data folder and could not be brought forward.
void show_already_open_dialog(const std::filesystem::path& app_data_dir);

// The database file cannot be opened or read whole (`unopenable_database_text`); nothing was
// written to it.
void show_unopenable_database_dialog(const std::filesystem::path& db_path, const Error& reason);

}  // namespace quorix_telu
