#include "shell/gtk/process_clock.hpp"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quorix_telu {

std::int64_t process_start_unix_ms() {
  // Field 22 of /proc/self/stat is the start time in clock ticks after boot; the command
  // name (field 2) may hold spaces, so count from its closing parenthesis.
  std::ifstream stat_file("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 22) {
      start_ticks = std::stoull(field);
      break;
    }
  }
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  timespec boot{}, real{};
  if (start_ticks == 0 || ticks_per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0 ||
      clock_gettime(CLOCK_REALTIME, &real) != 0) {
    return 0;
  }
  const std::int64_t boot_ms = static_cast<std::int64_t>(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
  const std::int64_t real_ms = static_cast<std::int64_t>(real.tv_sec) * 1000 + real.tv_nsec / 1000000;
  const auto started_ms =
      static_cast<std::int64_t>(start_ticks * 1000 / static_cast<unsigned long long>(ticks_per_second));
  return real_ms - (boot_ms - started_ms);
}

}  // namespace quorix_telu
