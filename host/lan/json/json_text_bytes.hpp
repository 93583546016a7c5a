#pragma once
// Byte tests shared by the readers of JSON text.

#include <cstdint>

namespace quorix_telu::json_bytes {

// Whether any of eight bytes is one a text's fast path stops at: a quotation mark, a reverse
// solidus, a control character or a byte of a multi-byte character.
inline bool has_special_byte(std::uint64_t eight) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return ((eight | has_zero(eight ^ (kOnes * '"')) | has_zero(eight ^ (kOnes * '\\')) |
           ((eight - kOnes * 0x20) & ~eight)) &
          kHigh) != 0;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace quorix_telu::json_bytes
