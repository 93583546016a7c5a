#pragma once
// A large reply body kept in a sealed memory file as well as in memory. A session sends it
// with sendfile(2): the kernel hands the file's pages to the socket instead of copying the
// bytes in for every reply, which for a document of some MiB was most of a GET's cost.

#include <cstddef>
#include <memory>
#include <string_view>

namespace quorix_telu {

class ReplyFile {
 public:
  // A file holding `bytes`, sealed so that they can never change; nothing when the system
  // gives no memory file (the reply then goes out from memory as before).
  static std::shared_ptr<const ReplyFile> of(std::string_view bytes);

  ~ReplyFile();
  ReplyFile(const ReplyFile&) = delete;
  ReplyFile& operator=(const ReplyFile&) = delete;

  std::size_t size() const { return size_; }

  // Sends the bytes from `offset` on to a non-blocking socket, as far as it takes them, and
  // moves `offset` past them: sendfile(2), but a peer that has gone is an EPIPE error, never a
  // SIGPIPE that would end the program. Answers what sendfile answers (errno set on -1).
  long send_to(int socket, long& offset) const;

 private:
  ReplyFile(int fd, std::size_t size) : fd_(fd), size_(size) {}

  int fd_;
  std::size_t size_;
};

}  // namespace quorix_telu
