#pragma once
// Whether the database's folder and files can be written at this moment.
//
// Every connection of this process to the file shares one mapping of its log index (`-shm`),
// made writable by the first connection that opened it while it could be written. A write into
// a page of that mapping once the file turned immutable, or its file system read-only (a
// remount after a disk error, a removed drive), is not an error SQLite can answer: the kernel
// ends the process with SIGBUS. Reads write there too (their read marks), and so does the copy
// of the log into the file when the last connection closes. So a kept connection is used only
// after this check, and one is closed without that copy while it fails (state_db.hpp).

#include <filesystem>

#include "result.hpp"

namespace quorix_telu {

// Success when the folder of `db_path` and each of the database's files that exists (the file,
// its log and its log index) can be written: not immutable or append-only, not on a read-only
// file system, writable by this process. Otherwise an error naming the file, whose text says
// "read-only". Checked by path: opening one of the files to ask would drop the locks SQLite holds
// on it when closed.
Result<void> check_state_files_writable(const std::filesystem::path& db_path);

}  // namespace quorix_telu
