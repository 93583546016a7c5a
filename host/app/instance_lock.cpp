/*
 * Takes the single-instance lock: it opens the lock file in the data folder with mode 0600 and
 * tries a non-blocking exclusive flock on it. The InstanceLock owns the descriptor, and closing
 * the descriptor releases the lock. A move hands the descriptor over and leaves -1 behind, so only
 * one object ever closes it.
 */
#include "app/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "app/app_data_files.hpp"

namespace quorix_telu {

Result<InstanceLock> InstanceLock::try_acquire(const std::filesystem::path& app_data_dir) {
  const std::filesystem::path path = app_data_dir / kInstanceLockFileName;
  // Close-on-exec: a child process (the web view's) must never keep the lock alive.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Error{"Unable to open " + path.string() + ": " + std::strerror(errno)};
  int locked;
  // flock is retried only when a signal interrupted it; any other failure ends the loop with errno
  // still set.
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return InstanceLock(fd);
  // errno is saved before close, which may overwrite it.
  const int error = errno;
  ::close(fd);
  // Another process holding the lock is a normal answer rather than an error: an object with fd
  // -1, whose held() is false.
  if (error == EWOULDBLOCK) return InstanceLock(-1);
  return Error{"Unable to lock " + path.string() + ": " + std::strerror(error)};
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    // The lock this object held is released before it takes the other's descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorix_telu
