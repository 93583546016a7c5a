#pragma once
#include <cstdint>

namespace quorix_telu {

// The Unix time in milliseconds at which this process started (0 when unknown).
std::int64_t process_start_unix_ms();

}  // namespace quorix_telu
