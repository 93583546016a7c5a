#pragma once
// Everything the page may touch on disk lies in the application-data folder. These helpers
// turn the page's paths into real paths there, or refuse them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "result.hpp"

namespace quorix_telu {

struct StoredFileLookup {
  int status = 200;  // 200, 403 (outside or unreadable path) or 404 (no such file)
  std::filesystem::path path;
};

// A file-protocol URL path (still escaped) to a regular file inside root. Refuses escaped
// slashes, NUL bytes, ".." segments and anything whose real path (symlinks resolved) is
// not below root.
StoredFileLookup resolve_stored_file(const std::filesystem::path& root, std::string_view escaped_path);

// The file-protocol URL of an absolute path.
std::string stored_file_url(const std::filesystem::path& absolute_path);

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// A "bytes=" Range header for a file of that size. nullopt: serve the whole file.
// A range that cannot be satisfied gives an error.
Result<std::optional<ByteRange>> parse_byte_range(std::string_view header, std::uint64_t file_size);

// The content type of a stored file: from its extension, else from its first bytes.
std::string stored_file_content_type(const std::filesystem::path& path, std::string_view first_bytes);

// The two below refuse paths outside root and the host's own files in it: the database
// (`pelmacori.db*`), the instance lock and hand-over socket, and the web view's folder.

// Creates a folder (with parents) at a path relative to root.
Result<std::filesystem::path> make_folder_inside(const std::filesystem::path& root, std::string_view relative);

// The replacement of a whole file at a path relative to root (its folder must exist), its
// bytes given in parts: they go to a temporary file beside the target, which takes the
// target's place only when committed, so a failed or abandoned write never leaves half a file.
class FileReplacement {
 public:
  static Result<FileReplacement> begin(const std::filesystem::path& root, std::string_view relative);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();  // an uncommitted write leaves nothing behind

  // A failure ends the write.
  Result<void> append(std::string_view bytes);
  // Flushes the bytes to disk and puts the file in place; the write is over either way.
  Result<void> commit();

 private:
  FileReplacement(int fd, std::filesystem::path target, std::filesystem::path temporary)
      : fd_(fd), target_(std::move(target)), temporary_(std::move(temporary)) {}
  void discard();

  int fd_ = -1;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
};

// Replaces a whole file at a path relative to root at once.
Result<void> write_file_inside(const std::filesystem::path& root, std::string_view relative, std::string_view bytes);

}  // namespace quorix_telu
