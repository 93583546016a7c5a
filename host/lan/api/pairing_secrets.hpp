#pragma once
// The pairing code and the bearer token: drawn from the operating system's random source,
// uniform by rejection sampling.

#include <string>

namespace quorix_telu {

// Six decimal digits, uniform over 000000..999999.
std::string new_pair_code();

// 40 characters, each uniform over A-Z, a-z and 0-9.
std::string new_lan_token();

}  // namespace quorix_telu
