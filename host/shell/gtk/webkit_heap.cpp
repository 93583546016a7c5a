#include "shell/gtk/webkit_heap.hpp"

#include <linux/limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace quorix_telu {
namespace {

constexpr char kSwitchName[] = "Malloc";
// Marks the switch as this program's own: a switch set by whoever started the window is kept.
constexpr char kRestartedName[] = "QUORIX_TELU_WEBKIT_HEAP";

bool names(const char* entry, const char* name) {
  const std::size_t length = std::strlen(name);
  return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

}  // namespace

void restart_with_system_heap_for_webkit(char** argv, char** envp) {
  std::size_t count = 0;
  for (; envp[count]; ++count) {
    if (names(envp[count], kSwitchName) || names(envp[count], kRestartedName)) return;
  }
  // By its own path, so the process keeps its name.
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  if (length <= 0) return;
  program[length] = '\0';
  // Plain C: the C++ library's own start-up has not run yet.
  auto** environment = static_cast<char**>(std::malloc((count + 3) * sizeof(char*)));
  if (!environment) return;
  std::memcpy(environment, envp, count * sizeof(char*));
  environment[count] = const_cast<char*>("Malloc=1");
  environment[count + 1] = const_cast<char*>("QUORIX_TELU_WEBKIT_HEAP=system");
  environment[count + 2] = nullptr;
  execve(program, argv, environment);
  std::free(environment);  // not started again: WebKit keeps its allocator
}

void keep_webkit_heap_switch_to_this_process() {
  if (!std::getenv(kRestartedName)) return;
  unsetenv(kSwitchName);
  unsetenv(kRestartedName);
}

}  // namespace quorix_telu
