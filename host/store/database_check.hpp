#pragma once
// Whether SQLite can read the whole stored database before start-up writes to it (creating
// the table, converting an older layout). A file damaged past its first page still opens: only
// reading the document's pages (and checking the text against its kept hash), SQLite's own check
// of every page and the file's length against the pages it names find the damage.

#include <filesystem>

#include "result.hpp"

namespace quorix_telu {

// A file alone is only read, so a damaged file is left exactly as it is. A rollback journal or a
// write-ahead log beside it is recovered first, by the same open any later start would make
// (the journal rolled back, the log brought into the file), and the recovered database checked.
// Success for a file not created yet, without its table yet, or with an empty table and no more
// pages than a new one; otherwise SQLite's own text of what it could not read ("database disk
// image is malformed" for a file cut short, one that fails SQLite's check, one whose table lost
// its row, or one whose text is not the one the hash kept beside it names).
Result<void> check_state_db_readable(const std::filesystem::path& db_path);

}  // namespace quorix_telu
