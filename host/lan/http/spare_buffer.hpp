#pragma once
// One large buffer kept between uses. A request body of 2 MiB in fresh memory costs a page
// fault per 4 KiB as it is filled, which on a busy machine took longer than receiving it; a
// buffer used before is already mapped. Only one is kept, and none larger than `max_bytes`.

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

namespace quorix_telu {

class SpareBuffer {
 public:
  explicit SpareBuffer(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // A string of `size` bytes (their values unspecified), in the kept buffer when there is one.
  // A small body gets fresh memory: it costs little, and leaves the kept buffer to a large one.
  std::string take(std::size_t size) {
    std::string out;
    if (size < kSmallBytes) {
      out.resize(size);
      return out;
    }
    {
      std::lock_guard lock(mutex_);
      out.swap(kept_);
    }
    out.resize(size);
    return out;
  }

  void give_back(std::string&& buffer) {
    if (buffer.capacity() > max_bytes_) return;
    std::lock_guard lock(mutex_);
    if (kept_.capacity() < buffer.capacity()) kept_.swap(buffer);
  }

  // Lets go of the kept buffer.
  void release() {
    std::string dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(kept_);
  }

 private:
  static constexpr std::size_t kSmallBytes = 64 * 1024;

  const std::size_t max_bytes_;
  std::mutex mutex_;
  std::string kept_;
};

}  // namespace quorix_telu
