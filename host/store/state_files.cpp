#include "store/state_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace quorix_telu {
namespace {

// Why `path` cannot be written, or empty when it can (or does not exist: a log not made yet).
std::string unwritable_reason(const std::filesystem::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0)
    return errno == ENOENT ? std::string() : std::system_category().message(errno);
  const auto flagged = info.stx_attributes & info.stx_attributes_mask;
  if (flagged & STATX_ATTR_IMMUTABLE) return "immutable";
  if (flagged & STATX_ATTR_APPEND) return "append-only";
  // Also what the attributes above leave out: a read-only file system, the file's mode.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return errno == ENOENT ? std::string() : std::system_category().message(errno);
  return {};
}

}  // namespace

Result<void> check_state_files_writable(const std::filesystem::path& db_path) {
  const std::filesystem::path folder = db_path.has_parent_path() ? db_path.parent_path() : ".";
  const std::string& file = db_path.native();
  for (const std::filesystem::path& path :
       {folder, db_path, std::filesystem::path(file + "-wal"), std::filesystem::path(file + "-shm")}) {
    if (std::string reason = unwritable_reason(path); !reason.empty())
      return Error{"The database is read-only: " + path.string() + " cannot be written (" + reason + ")",
                   ErrorKind::read_only};
  }
  return success();
}

}  // namespace quorix_telu
