/*
 * Implements the shared text rules. Trimming decodes UTF-8 leniently from each end and stops at
 * the first code point outside the White_Space list. Counting tallies lead bytes. Equality folds
 * every byte difference into one flag.
 */
#include "text/text_rules.hpp"

#include <cstdint>

namespace quorix_telu {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the code point starting at `i` (lenient: malformed bytes count as themselves).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte alone; if the input ends early or a following byte is not
  // a continuation, the byte stands alone.
  std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (i + len > s.size()) len = 1;
  for (std::size_t k = 1; k < len; ++k)
    if (!is_continuation(static_cast<unsigned char>(s[i + k]))) len = 1;
  length = len;
  if (len == 1) return b0;
  // 0x7F >> len keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F = 0x03, then (0x03 <<
  // 6) | 0x29 = 0xE9.
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

}  // namespace

std::string trim_unicode_whitespace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t len;
    if (!is_white_space(decode_at(text, start, len))) break;
    start += len;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t begin = end - 1;
    while (begin > start && is_continuation(static_cast<unsigned char>(text[begin]))) --begin;
    std::size_t len;
    const char32_t c = decode_at(text, begin, len);
    // If the decode from begin does not end exactly at end, those bytes were not one sequence, so
    // trimming stops rather than cutting inside a sequence.
    if (begin + len != end || !is_white_space(c)) break;
    end = begin;
  }
  return std::string(text.substr(start, end - start));
}

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text)
    if (!is_continuation(static_cast<unsigned char>(c))) ++count;
  return count;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
  volatile std::uint8_t diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i)
    diff = static_cast<std::uint8_t>(diff | (static_cast<std::uint8_t>(a[i]) ^ static_cast<std::uint8_t>(b[i])));
  return diff == 0;
}

}  // namespace quorix_telu
