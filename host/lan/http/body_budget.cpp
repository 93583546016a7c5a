/*
 * Counts the request-body bytes held across connections, under one mutex. try_take reserves bytes
 * into a Grant, and the Grant's release hands them back through give_back.
 */
#include "lan/http/body_budget.hpp"

namespace quorix_telu {

std::shared_ptr<BodyBudget> BodyBudget::create(std::size_t capacity) {
  return std::shared_ptr<BodyBudget>(new BodyBudget(capacity));
}

bool BodyBudget::try_take(std::size_t bytes, Grant& grant) {
  {
    std::lock_guard lock(mutex_);
    // Checking against the free room rather than in_use_ + bytes cannot overflow, because in_use_
    // never grows past capacity_.
    if (bytes > capacity_ - in_use_) return false;
    in_use_ += bytes;
  }
  grant = Grant(shared_from_this(), bytes);
  return true;
}

std::size_t BodyBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

void BodyBudget::give_back(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  in_use_ -= bytes;
}

void BodyBudget::Grant::release() {
  if (budget_ && bytes_ > 0) budget_->give_back(bytes_);
  budget_.reset();
  bytes_ = 0;
}

}  // namespace quorix_telu
