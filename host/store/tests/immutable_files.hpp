#pragma once
// Files made immutable (`chattr +i`) for a test, and writable again when it ends. The chattr
// program sets the flag in a process of its own: a file this process opened and closed to set it
// would lose the locks SQLite holds on it here.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace quorix_telu::testing {

// Runs `chattr <flag> <paths...>`; whether it succeeded.
inline bool run_chattr(const char* flag, const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> words{"chattr", flag};
  for (const auto& path : paths) words.push_back(path.string());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, "chattr", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Why no file in `folder` can be made immutable here, or empty when one can.
inline std::string immutable_flag_unsupported(const std::filesystem::path& folder) {
  if (geteuid() != 0) return "chattr +i needs root";
  const auto probe = folder / "immutable-probe";
  std::ofstream(probe) << "probe";
  const bool set = run_chattr("+i", {probe});
  const bool cleared = set && run_chattr("-i", {probe});
  std::filesystem::remove(probe);
  if (!set || !cleared) return "chattr +i is not available on this file system (ext4, xfs and btrfs keep the flag)";
  return {};
}

class ImmutableFiles {
 public:
  explicit ImmutableFiles(std::vector<std::filesystem::path> paths) : paths_(std::move(paths)) {
    made_ = run_chattr("+i", paths_);
  }
  ~ImmutableFiles() { release(); }
  ImmutableFiles(const ImmutableFiles&) = delete;
  ImmutableFiles& operator=(const ImmutableFiles&) = delete;

  bool made() const { return made_; }
  void release() {
    if (made_) run_chattr("-i", paths_);
    made_ = false;
  }

 private:
  std::vector<std::filesystem::path> paths_;
  bool made_ = false;
};

}  // namespace quorix_telu::testing
