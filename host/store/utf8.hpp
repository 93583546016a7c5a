#pragma once
// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.

#include <string_view>

namespace quorix_telu::utf8 {

bool is_valid(std::string_view text);

}  // namespace quorix_telu::utf8
