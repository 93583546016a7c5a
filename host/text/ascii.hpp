#pragma once
// ASCII-only case folding, for protocol words (header names, schemes, media types).

#include <cstddef>
#include <string_view>

namespace quorix_telu::ascii {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace quorix_telu::ascii
