#pragma once
// Everything the page may touch on disk lies in the application-data folder. These helpers
// turn the page's paths into real paths there, or refuse them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// Creates a folder (with parents) at a path relative to root; refused outside root.
Result<std::filesystem::path> make_folder_inside(const std::filesystem::path& root, std::string_view relative);

// Replaces a whole file at a path relative to root (its folder must exist); refused outside.
Result<void> write_file_inside(const std::filesystem::path& root, std::string_view relative,
                               std::string_view bytes);

}  // namespace quorix_telu
