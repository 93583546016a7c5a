#include "lan/api/kept_state_reader.hpp"

#include <sys/stat.h>

#include <utility>

#include "store/state_files.hpp"

namespace quorix_telu {

std::optional<KeptStateReader::FileId> KeptStateReader::file_id(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

void KeptStateReader::forget() {
  db_.reset();
  file_.reset();
  version_.reset();
  reply_.reset();
  looked_for_ = 0;
}

sqlite3* KeptStateReader::connection(const std::filesystem::path& path) {
  if (!check_state_files_writable(path)) {
    forget();  // closed without copying its log into the file
    return nullptr;
  }
  if (db_ && path == path_ && file_ && file_ == file_id(path)) return db_.get();
  forget();
  auto opened = open_state_db(path);  // creates the file when it is missing, as every reader does
  if (!opened) return nullptr;
  db_ = std::move(opened.value());
  path_ = path;
  file_ = file_id(path);
  return db_.get();
}

std::optional<KeptReply> KeptStateReader::read(const std::filesystem::path& path, const MakeReply& make) {
  const std::uint64_t arrival = arrivals_.fetch_add(1) + 1;
  std::lock_guard lock(mutex_);
  if (reply_ && arrival <= looked_for_ && path == path_) return reply_;
  const std::uint64_t look_for = arrivals_.load();  // every read that arrived before this look
  looked_for_ = 0;
  try {
    sqlite3* db = connection(path);
    if (!db) return std::nullopt;
    // Read before the row: a commit in between only makes the next read look again.
    const auto version = state_data_version(db);
    if (!version) {
      forget();
      return std::nullopt;
    }
    if (reply_ && version_ == version.value()) {
      looked_for_ = look_for;
      return reply_;
    }
    // Let go of the old reply before the new one is made: when nobody else holds it, its
    // memory serves the new one instead of fresh pages.
    reply_.reset();
    version_.reset();

    auto row = read_state_text_into(db, row_);
    if (!row) return std::nullopt;
    std::optional<KeptReply> reply = make(row.value());
    if (!reply || !reply->text) return std::nullopt;
    version_ = version.value();
    reply_ = reply;
    looked_for_ = look_for;
    return reply;
  } catch (...) {
    forget();
    return std::nullopt;
  }
}

void KeptStateReader::release_row_memory() {
  std::lock_guard lock(mutex_);
  std::string().swap(row_);
}

}  // namespace quorix_telu
