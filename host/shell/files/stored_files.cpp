/*
 * Confines the page's file writes to the application data folder and serves stored files back by
 * URL. A write's relative path is first checked lexically, then walked segment by segment from the
 * canonical root. At each step the walk resolves existing links and refuses the host's own files.
 * A FileReplacement writes into a randomly named temporary beside the target, and commit syncs it,
 * closes it and renames it over the target; if the write never completes, discard, which the
 * destructor also runs, removes the temporary. Reads arrive as escaped absolute paths that must
 * resolve to a regular file inside the root, with single byte ranges and a content type by name or
 * leading bytes.
 */
#include "shell/files/stored_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include "app/app_data_files.hpp"
#include "shell/assets/app_origin.hpp"
#include "store/state_db.hpp"
#include "text/percent.hpp"

namespace quorix_telu {
namespace fs = std::filesystem;
namespace {

// Compares the two paths as strings, adding a slash to the root so that a sibling such as
// /data/app2 does not pass as inside /data/app; the root itself counts as inside. Nothing is
// resolved here, so both paths must already be canonical.
bool is_inside(const fs::path& canonical_root, const fs::path& canonical_path) {
  const std::string root = canonical_root.string();
  const std::string path = canonical_path.string();
  if (path == root) return true;
  const std::string prefix = root.back() == '/' ? root : root + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// Segments are checked as they stand, before any normalizing, so a/../b is refused even though it
// would normalize to b.
bool has_parent_segment(const fs::path& path) {
  for (const auto& part : path) {
    if (part == "..") return true;
  }
  return false;
}

// The page's relative path as checked segments; refused when it could leave root.
Result<fs::path> checked_relative(std::string_view relative) {
  if (relative.find('\0') != std::string_view::npos) return Error{"Path contains a NUL byte"};
  const fs::path path(relative);
  if (path.is_absolute()) return Error{"Path must be relative to the application data folder"};
  if (has_parent_segment(path)) return Error{"Path must not contain '..'"};
  // Drops . segments and doubled slashes: a/./b//c becomes a/b/c, while a trailing slash stays, so
  // reports/ keeps an empty file name.
  return path.lexically_normal();
}

std::string system_error_text(const std::error_code& error) { return error.message(); }

// The host's own files in the folder: the database with SQLite's companions (journal, WAL),
// the instance lock and hand-over socket, and the web view's storage. Replacing one of them
// from the page would lose or corrupt the business's data. `inside` is relative to the folder.
Result<void> refuse_host_files(const fs::path& inside) {
  // lexically_relative gives "." for the root itself; that, and an empty path, name nothing to
  // protect.
  if (inside.empty() || *inside.begin() == ".") return success();
  const std::string first = inside.begin()->string();
  if (first == kWebViewFolderName) return Error{"The web view's folder is not writable from the page"};
  // Only the web view's folder is refused at any depth; the database, lock and socket names are
  // refused only directly in the folder, and pass one level down.
  if (std::next(inside.begin()) != inside.end()) return success();
  // This is a prefix test, so any name that begins with the database's name is refused, which
  // covers the companions listed above.
  if (first.starts_with(kStateDbFileName)) return Error{"The database files are not writable from the page"};
  if (first == kInstanceLockFileName || first == kHandoverSocketFileName) {
    return Error{"The application's own files are not writable from the page"};
  }
  return success();
}

// Walks from root through each segment, resolving existing links and checking that every
// step stays inside root and out of the host's own files. Missing folders are created when
// create is set.
Result<fs::path> walk_inside(const fs::path& canonical_root, const fs::path& relative, bool create) {
  fs::path current = canonical_root;
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    fs::path next = current / part;
    std::error_code error;
    // symlink_status does not follow a final link, so a dangling link counts as existing and then
    // fails to resolve below, instead of being created through.
    const bool exists = fs::exists(fs::symlink_status(next, error));
    if (exists) {
      // An existing segment is replaced by its resolved path, so a link that leads out of the
      // folder fails is_inside, and later segments are joined to the real location.
      next = fs::canonical(next, error);
      if (error) return Error{"Unable to resolve " + next.string() + ": " + system_error_text(error)};
      if (!is_inside(canonical_root, next)) return Error{"Path is outside the application data folder"};
      if (!fs::is_directory(next)) return Error{"Not a folder: " + next.string()};
    }
    // The host-file check runs on every segment before anything is created, so a folder with the
    // web view's name is refused rather than made.
    if (auto allowed = refuse_host_files(next.lexically_relative(canonical_root)); !allowed) {
      return Error{allowed.error()};
    }
    if (!exists) {
      if (!create) return Error{"No such folder: " + next.string()};
      // Makes only this segment; with none existing, a/b/c creates a, then a/b, then a/b/c.
      fs::create_directory(next, error);
      if (error) return Error{"Unable to create folder " + next.string() + ": " + system_error_text(error)};
    }
    current = next;
  }
  return current;
}

Result<fs::path> canonical_root_of(const fs::path& root) {
  std::error_code error;
  fs::path canonical = fs::canonical(root, error);
  if (error) return Error{"Application data folder unavailable: " + system_error_text(error)};
  return canonical;
}

}  // namespace

// A refused path answers 403, a missing one 404, and otherwise 200 with the resolved path.
StoredFileLookup resolve_stored_file(const fs::path& root, std::string_view escaped_path) {
  // An escaped slash or NUL would let one segment hide a path of its own.
  for (std::string_view bad : {"%2f", "%2F", "%00"}) {
    if (escaped_path.find(bad) != std::string_view::npos) return {403, {}};
  }
  const std::string decoded = percent_decode(escaped_path);
  if (decoded.find('\0') != std::string::npos) return {403, {}};
  const fs::path requested(decoded);
  if (!requested.is_absolute() || has_parent_segment(requested)) return {403, {}};

  std::error_code error;
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return {403, {}};
  // weakly_canonical resolves links in the part that exists and keeps the rest lexical, so a
  // missing file inside the root still passes here and ends as 404.
  const fs::path real = fs::weakly_canonical(requested, error);
  if (error || !is_inside(canonical_root, real)) return {403, {}};
  const auto status = fs::status(real, error);
  if (error || !fs::exists(status)) return {404, {}};
  // Folders, sockets and other non-regular entries are refused with 403.
  if (!fs::is_regular_file(status)) return {403, {}};
  return {200, real};
}

std::string stored_file_url(const fs::path& absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = std::string(kFileScheme) + "://localhost";
  for (unsigned char c : absolute_path.string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url.push_back(static_cast<char>(c));
    } else {
      url += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return url;
}

// An empty optional means the header gives no usable range; an error means the range starts past
// the end. The results below are for a 100-byte file.
Result<std::optional<ByteRange>> parse_byte_range(std::string_view header, std::uint64_t file_size) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return std::optional<ByteRange>{};
  std::string_view spec = header.substr(kUnit.size());
  if (spec.find(',') != std::string_view::npos) return std::optional<ByteRange>{};  // one range only

  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return std::optional<ByteRange>{};
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);
  // from_chars must consume the whole text, so empty text, a sign, spaces, trailing characters or
  // a value above 64 bits give no range rather than an error.
  auto parse = [](std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
  };

  ByteRange range;
  if (first_text.empty()) {  // the last N bytes
    std::uint64_t suffix = 0;
    if (!parse(last_text, suffix)) return std::optional<ByteRange>{};
    // A zero suffix, or any suffix of an empty file, selects no bytes.
    if (suffix == 0 || file_size == 0) return Error{"Range not satisfiable"};
    // bytes=-30 gives 70 to 99; bytes=-500 is clamped to the whole file, 0 to 99.
    range.first = suffix >= file_size ? 0 : file_size - suffix;
    range.last = file_size - 1;
    return std::optional<ByteRange>{range};
  }
  if (!parse(first_text, range.first)) return std::optional<ByteRange>{};
  if (last_text.empty()) {
    // An open end runs to the last byte: bytes=90- gives 90 to 99. An empty file gets 0 here and
    // is refused just below.
    range.last = file_size == 0 ? 0 : file_size - 1;
  } else if (!parse(last_text, range.last) || range.last < range.first) {
    // A reversed range such as bytes=20-10 gives no range rather than an error.
    return std::optional<ByteRange>{};
  }
  // bytes=150-160 is unsatisfiable, while bytes=50-500 is clamped to 50 to 99.
  if (range.first >= file_size) return Error{"Range not satisfiable"};
  if (range.last >= file_size) range.last = file_size - 1;
  return std::optional<ByteRange>{range};
}

// The type from the file name wins, and the leading bytes are sniffed only when the name gives the
// generic octet-stream; a prefix shorter than a signature fails to match.
std::string stored_file_content_type(const fs::path& path, std::string_view first_bytes) {
  const std::string_view by_name = content_type_for(path.filename().string());
  if (by_name != "application/octet-stream") return std::string(by_name);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kMagic{{
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"\xff\xd8\xff", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"%PDF-", "application/pdf"},
      {"<svg", "image/svg+xml"},
  }};
  for (const auto& [magic, type] : kMagic) {
    if (first_bytes.substr(0, magic.size()) == magic) return std::string(type);
  }
  // WebP needs 12 bytes: RIFF, a four-byte size that is skipped, then WEBP; the length check keeps
  // substr(8, 4) in range.
  if (first_bytes.size() >= 12 && first_bytes.substr(0, 4) == "RIFF" && first_bytes.substr(8, 4) == "WEBP") {
    return "image/webp";
  }
  return "application/octet-stream";
}

// Walks with create set, so each missing folder along the path is made; the resolved folder is
// returned.
Result<fs::path> make_folder_inside(const fs::path& root, std::string_view relative) {
  auto checked = checked_relative(relative);
  if (!checked) return Error{checked.error()};
  auto canonical_root = canonical_root_of(root);
  if (!canonical_root) return Error{canonical_root.error()};
  return walk_inside(canonical_root.value(), checked.value(), true);
}

Result<FileReplacement> FileReplacement::begin(const fs::path& root, std::string_view relative) {
  auto checked = checked_relative(relative);
  if (!checked) return Error{checked.error()};
  const fs::path relative_path = checked.value();
  // reports/ normalizes with an empty file name, and . has . as its name; neither names a file.
  if (!relative_path.has_filename() || relative_path.filename() == ".") return Error{"Path names no file"};
  auto canonical_root = canonical_root_of(root);
  if (!canonical_root) return Error{canonical_root.error()};
  // Parent folders must already exist: without create, writing a/b.txt fails with No such folder
  // when a is missing.
  auto folder = walk_inside(canonical_root.value(), relative_path.parent_path(), false);
  if (!folder) return Error{folder.error()};

  fs::path target = folder.value() / relative_path.filename();
  // The walk covered only the parents, so the file name gets the host-file check here.
  if (auto allowed = refuse_host_files(target.lexically_relative(canonical_root.value())); !allowed) {
    return Error{allowed.error()};
  }
  std::error_code error;
  // Links are not followed here, so only a real folder is refused; a link at the target's name is
  // replaced by the rename at commit.
  if (fs::is_directory(fs::symlink_status(target, error))) return Error{"Is a folder: " + target.string()};

  std::random_device random;
  // The temporary sits beside the target, so the rename at commit stays within one folder.
  fs::path temporary = target.string() + ".tmp-" + std::to_string(random());
  // O_EXCL with O_NOFOLLOW refuses any existing entry at that name, link or not. Mode 0600 at most
  // carries over to the target after the rename.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Error{"Unable to write " + target.string() + ": " + std::strerror(errno)};
  return FileReplacement(fd, std::move(target), std::move(temporary));
}

// The source is left with descriptor -1, so only the new owner's destructor closes the descriptor
// and removes the temporary.
FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), target_(std::move(other.target_)), temporary_(std::move(other.temporary_)) {}

FileReplacement::~FileReplacement() { discard(); }

// Does nothing once the descriptor is -1, which commit, a failed append or an earlier discard
// sets; so the destructor after a commit leaves the renamed file alone.
void FileReplacement::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  std::error_code ignored;
  fs::remove(temporary_, ignored);
}

Result<void> FileReplacement::append(std::string_view bytes) {
  if (fd_ < 0) return Error{"The write of " + target_.string() + " is over"};
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    // An interrupted write is retried, and a short write loops with the remaining bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string reason = std::strerror(errno);
      // A failed write discards at once, so a later append or commit answers that the write is
      // over.
      discard();
      return Error{"Unable to write " + target_.string() + ": " + reason};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return success();
}

Result<void> FileReplacement::commit() {
  if (fd_ < 0) return Error{"The write of " + target_.string() + " is over"};
  // fsync comes before the rename, so the bytes are on disk before they appear under the target's
  // name.
  const bool synced = ::fsync(fd_) == 0;
  const int sync_error = errno;
  const bool closed = ::close(fd_) == 0;
  const int close_error = errno;
  // The descriptor is given up whatever the outcome, so the destructor never closes it a second
  // time.
  fd_ = -1;
  std::error_code error;
  if (!synced || !closed) {
    fs::remove(temporary_, error);
    // When both fail, the sync's error is the one reported.
    return Error{"Unable to write " + target_.string() + ": " + std::strerror(synced ? close_error : sync_error)};
  }
  // rename replaces an existing target in one step, so a reader sees either the old file or the
  // whole new one.
  fs::rename(temporary_, target_, error);
  if (error) {
    // The reason is taken before remove reuses the error code.
    const std::string reason = system_error_text(error);
    fs::remove(temporary_, error);
    return Error{"Unable to write " + target_.string() + ": " + reason};
  }
  return success();
}

// No failing step leaves a temporary behind: append and commit remove it themselves, and the
// destructor covers the rest.
Result<void> write_file_inside(const fs::path& root, std::string_view relative, std::string_view bytes) {
  auto replacement = FileReplacement::begin(root, relative);
  if (!replacement) return Error{replacement.error()};
  if (auto appended = replacement.value().append(bytes); !appended) return appended;
  return replacement.value().commit();
}

}  // namespace quorix_telu
