/*
 * Keeps large reply texts in sealed memory files and sends them with sendfile. file_for maps a
 * shared text to its file, made once through create; send_to pushes the head with send and the
 * body with sendfile from a resumable offset. Serving threads hold a PipeSignalBlocked, so a
 * SIGPIPE from sendfile stays pending until it is taken off.
 */
#include "lan/http/reply_files.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace quorix_telu::http_detail {
namespace {

bool write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so a descriptor that takes nothing cannot loop
    // forever.
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Takes a SIGPIPE raised on this thread off it (see PipeSignalBlocked).
void take_pending_pipe_signal() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  const timespec now{};
  // The zero timeout makes this a poll: it takes a pending SIGPIPE, or returns at once when none
  // is pending.
  while (::sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::shared_ptr<const ReplyFile> ReplyFile::create(const std::string& text) {
  const int fd = ::memfd_create("lan-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  std::shared_ptr<const ReplyFile> file(new ReplyFile(fd, text.size()));
  // On failure, returning null drops the only owner, whose destructor closes fd.
  if (!write_all(fd, text)) return nullptr;
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return nullptr;
  return file;
}

ReplyFile::~ReplyFile() { ::close(fd_); }

ReplyFile::Sent ReplyFile::send_to(int socket_fd, std::string_view head, std::uint64_t& offset) const {
  while (offset < head.size()) {
    // MSG_NOSIGNAL keeps send from raising SIGPIPE, and MSG_MORE holds the head back to join the
    // body's first bytes.
    const ssize_t n = ::send(socket_fd, head.data() + offset, head.size() - offset, MSG_NOSIGNAL | MSG_MORE);
    if (n > 0) {
      offset += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Sent::wait_for_room;
    return Sent::failed;
  }
  const std::uint64_t end = head.size() + size_;
  while (offset < end) {
    // offset counts the head first and then the file: with a 200-byte head and an offset of 250,
    // sendfile starts at file byte 50.
    auto position = static_cast<off_t>(offset - head.size());
    const ssize_t n = ::sendfile(socket_fd, fd_, &position, end - offset);
    if (n > 0) {
      offset = head.size() + static_cast<std::uint64_t>(position);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Sent::wait_for_room;
    if (n < 0 && errno == EPIPE) take_pending_pipe_signal();
    return Sent::failed;  // the connection failed, or the file ended early
  }
  return Sent::all;
}

std::shared_ptr<const ReplyFile> ReplyFiles::file_for(const std::shared_ptr<const std::string>& text) {
  if (!text || text->size() < kMinBytes) return nullptr;
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [](const Entry& entry) { return entry.text.expired(); });
  for (const auto& entry : entries_) {
    // Neither owner_before orders the other only when both share one control block, so equal bytes
    // held in another string never match.
    const bool same_owner = !entry.text.owner_before(text) && !text.owner_before(entry.text);
    if (same_owner && entry.bytes == text.get()) return entry.file;
  }
  auto file = ReplyFile::create(*text);
  if (!file) return nullptr;
  // entries_ is oldest first, so the front entry is the one evicted.
  if (entries_.size() == kMaxFiles) entries_.erase(entries_.begin());
  entries_.push_back(Entry{text, text.get(), file});
  return file;
}

PipeSignalBlocked::PipeSignalBlocked() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
}

PipeSignalBlocked::~PipeSignalBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace quorix_telu::http_detail
