#pragma once
// Large kept replies (the phone's document, the companion's files) sent from a sealed file in
// memory instead of from the string. A write() copies every byte of the reply into the socket,
// which for the 2 MiB document at many connections was most of the server's CPU; sendfile()
// hands the socket the file's pages instead, as a static file server does. Each kept text is
// copied into its file once, the first time it is sent; the file is sealed, so bytes still on
// their way can never change, and it is closed once the text is gone.

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorix_telu::http_detail {

class ReplyFile {
 public:
  // The file holding `text`, or nothing when the system gives none (the reply is then written).
  static std::shared_ptr<const ReplyFile> create(const std::string& text);
  ~ReplyFile();
  ReplyFile(const ReplyFile&) = delete;
  ReplyFile& operator=(const ReplyFile&) = delete;

  std::uint64_t size() const { return size_; }

  enum class Sent { all, wait_for_room, failed };
  // Sends `head` and then the file, from `offset` (counted over both) on, to the non-blocking
  // socket `socket_fd`, as much as it takes now, and moves `offset` past what went out. The head
  // waits for the body's first bytes, so both leave in one segment.
  Sent send_to(int socket_fd, std::string_view head, std::uint64_t& offset) const;

 private:
  ReplyFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

// The files of the texts sent last, found by the text's own shared object: the same kept
// text (not merely equal bytes) finds its file again.
class ReplyFiles {
 public:
  // Smaller replies are written: one copy of a few pages costs less than the file.
  static constexpr std::size_t kMinBytes = 64 * 1024;

  // The file for `text`, made on its first use; nothing for a small text or when no file
  // can be made.
  std::shared_ptr<const ReplyFile> file_for(const std::shared_ptr<const std::string>& text);

 private:
  // The document and the companion's few files, with room for the document's last revision.
  static constexpr std::size_t kMaxFiles = 8;

  struct Entry {
    std::weak_ptr<const std::string> text;
    const std::string* bytes;
    std::shared_ptr<const ReplyFile> file;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;  // oldest first
};

// sendfile() raises SIGPIPE on a connection the client has closed (unlike send(), it cannot be
// asked not to), which would end the whole program: the server's threads keep it blocked while
// they serve, and send_to() takes a SIGPIPE it raised off the thread at once.
class PipeSignalBlocked {
 public:
  PipeSignalBlocked();
  ~PipeSignalBlocked();
  PipeSignalBlocked(const PipeSignalBlocked&) = delete;
  PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace quorix_telu::http_detail
