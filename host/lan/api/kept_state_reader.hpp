#pragma once
// The stored document's row read over one connection kept open between requests. Before each
// read it asks SQLite's data version whether any connection, another program's included, has
// committed since the last read: an unchanged database answers what was made of the row last
// time, without reading the row's pages again. The connection is opened again whenever the
// path, or the file found at it (a deleted and re-created database), is another one. While the
// database's files cannot be written, the connection is neither used nor kept (a read writes to
// the log index: see store/state_files.hpp), and every read fails.
// Reads that come at once share one look: a read that arrived before a look began takes that
// look's answer, since the look saw every write and every change to the files made before the
// read arrived, as the read's own later look would have. A read never takes the answer of a look
// that began before it arrived.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "store/state_db.hpp"

namespace quorix_telu {

// What is made of the row: a text, and the revision of the row it was made from.
struct KeptReply {
  std::shared_ptr<const std::string> text;
  std::string revision;
};

class KeptStateReader {
 public:
  // Makes the reply from the row's text and revision (nullopt: no row); nothing is a failure,
  // never kept.
  using MakeReply = std::function<std::optional<KeptReply>(const std::optional<StoredTextView>& row)>;

  // The reply for the row as it is now; nothing on any store failure or a failed `make`.
  std::optional<KeptReply> read(const std::filesystem::path& path, const MakeReply& make);

  // Lets go of the memory the row is read into; the reply stays.
  void release_row_memory();

 private:
  struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
  };
  static std::optional<FileId> file_id(const std::filesystem::path& path);

  sqlite3* connection(const std::filesystem::path& path);
  void forget();

  std::mutex mutex_;  // one thread at a time uses the connection
  std::filesystem::path path_;
  std::optional<FileId> file_;
  StateDbConnection db_;
  std::optional<sqlite3_int64> version_;  // the data version `reply_` was made at
  std::optional<KeptReply> reply_;
  std::atomic<std::uint64_t> arrivals_{0};  // reads so far, counted as they arrive
  // The reads that arrived before the look that found `reply_` current began (0: none).
  std::uint64_t looked_for_ = 0;
  // The row's text as last read: its memory is read into again, page faults of a fresh 10 MB
  // buffer cost more than the reading.
  std::string row_;
};

}  // namespace quorix_telu
