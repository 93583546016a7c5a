#pragma once
// Small text rules shared by the LAN commands and the pairing route.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorix_telu {

// Removes white space (the Unicode White_Space property) from both ends of UTF-8 text.
std::string trim_unicode_whitespace(std::string_view text);

// Number of code points in UTF-8 text.
std::size_t count_code_points(std::string_view text);

// Equality whose time depends only on the lengths, not on where the texts differ.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace quorix_telu
