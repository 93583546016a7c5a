#pragma once
// The host's operations answer a value or an error; this is that answer. An error carries its
// text and its kind: what the user is told (the page's notice, a start-up dialog) follows the
// kind, set where the failing call's code is known, never a guess from the text.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quorix_telu {

// Why the stored data could not be read or written, as far as the user is concerned.
enum class ErrorKind {
  other,        // anything below, or a failure that is not the storage's
  disk_full,    // no space left for the write, the log or a folder
  busy,         // another program holds the database
  read_only,    // the files or their file system cannot be written
  cannot_open,  // the file cannot be opened, or holds no document table
  damaged,      // the file's content is not what was written (SQLite's check, the text's kept hash)
  io_error,     // the disk refused a read or write
};

// The kind's name as the page receives it.
constexpr std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::disk_full: return "disk_full";
    case ErrorKind::busy: return "busy";
    case ErrorKind::read_only: return "read_only";
    case ErrorKind::cannot_open: return "cannot_open";
    case ErrorKind::damaged: return "damaged";
    case ErrorKind::io_error: return "io_error";
    case ErrorKind::other: break;
  }
  return "other";
}

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::other;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

  [[nodiscard]] bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  [[nodiscard]] const std::string& error() const { return failure().text; }
  // The whole error, to pass on with its kind.
  [[nodiscard]] const Error& failure() const { return std::get<1>(data_); }

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  [[nodiscard]] bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const std::string& error() const { return error_.text; }
  [[nodiscard]] const Error& failure() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

inline Result<void> success() { return {}; }

}  // namespace quorix_telu
