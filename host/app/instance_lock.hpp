#pragma once
// One running instance per application-data folder: an exclusive flock on a file in that
// folder. The operating system drops the lock however the process ends, a crash included,
// so a lock is never left behind.

#include <filesystem>

#include "result.hpp"

namespace quorix_telu {

class InstanceLock {
 public:
  // Creates the lock file when missing and takes the lock without waiting. The answer is held,
  // or not held when another process has it; an error when the file cannot be opened or locked.
  static Result<InstanceLock> try_acquire(const std::filesystem::path& app_data_dir);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();  // releases the lock

  bool held() const { return fd_ >= 0; }

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quorix_telu
