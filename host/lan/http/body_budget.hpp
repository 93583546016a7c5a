#pragma once
// A budget of request-body bytes held at once, shared by every connection of a server: a
// body is read only once its bytes are granted, so clients that start bodies and never
// finish them pin at most the budget, however many connections they open.

#include <cstddef>
#include <memory>
#include <mutex>

namespace quorix_telu {

class BodyBudget : public std::enable_shared_from_this<BodyBudget> {
 public:
  // Gives its bytes back when dropped.
  class Grant {
   public:
    Grant() = default;
    Grant(std::shared_ptr<BodyBudget> budget, std::size_t bytes) : budget_(std::move(budget)), bytes_(bytes) {}
    Grant(Grant&& other) noexcept : budget_(std::move(other.budget_)), bytes_(other.bytes_) { other.bytes_ = 0; }
    Grant& operator=(Grant&& other) noexcept {
      if (this != &other) {
        release();
        budget_ = std::move(other.budget_);
        bytes_ = other.bytes_;
        other.bytes_ = 0;
      }
      return *this;
    }
    Grant(const Grant&) = delete;
    Grant& operator=(const Grant&) = delete;
    ~Grant() { release(); }

   private:
    void release();

    std::shared_ptr<BodyBudget> budget_;
    std::size_t bytes_ = 0;
  };

  static std::shared_ptr<BodyBudget> create(std::size_t capacity);

  // Puts `bytes` of the budget into `grant`; false when they are not free now.
  bool try_take(std::size_t bytes, Grant& grant);

  std::size_t in_use() const;

 private:
  explicit BodyBudget(std::size_t capacity) : capacity_(capacity) {}
  void give_back(std::size_t bytes);

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::size_t in_use_ = 0;
};

}  // namespace quorix_telu
