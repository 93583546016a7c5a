#pragma once
// Whether SQLite can read the whole stored database before start-up writes to it (creating
// the table, converting an older layout). A file damaged past its first page still opens: only
// reading the document's pages finds the damage.

#include <filesystem>

#include "result.hpp"

namespace quorix_telu {

// Reads only, so a damaged file is left exactly as it is. Success for a file not created yet
// or without its table yet; otherwise SQLite's own text of what it could not read.
Result<void> check_state_db_readable(const std::filesystem::path& db_path);

}  // namespace quorix_telu
