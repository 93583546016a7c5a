#include "lan/http/reply_file.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace quorix_telu {

std::shared_ptr<const ReplyFile> ReplyFile::of(std::string_view bytes) {
  const int fd = ::memfd_create("quorix-telu-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  std::shared_ptr<const ReplyFile> file(new ReplyFile(fd, bytes.size()));
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return nullptr;
    written += static_cast<std::size_t>(n);
  }
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0) return nullptr;
  return file;
}

ReplyFile::~ReplyFile() { ::close(fd_); }

long ReplyFile::send_to(int socket, long& offset) const {
  // SIGPIPE goes to the thread that wrote: held back here while sendfile runs, then taken
  // out of the thread's pending signals if it came.
  sigset_t pipe_only;
  sigset_t before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  off_t at = offset;
  const ssize_t sent = ::sendfile(socket, fd_, &at, size_ - static_cast<std::size_t>(offset));
  const int error = errno;
  // A peer gone after a part was sent raises it too, though sendfile then answers that part.
  sigpending(&pending);
  if (!already_pending && sigismember(&pending, SIGPIPE) == 1) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (sent > 0) offset = at;
  errno = error;
  return sent;
}

}  // namespace quorix_telu
