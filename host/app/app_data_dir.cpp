/*
 * Finds the per-user application-data folder. An absolute $XDG_DATA_HOME is used first, joined
 * with the application identifier; otherwise it is the home folder's .local/share joined with that
 * identifier. The home folder comes from an absolute $HOME, or else from the password entry for
 * the real user ID.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "app/host.hpp"

namespace quorix_telu {

namespace {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::filesystem::path(home);
  // getpwuid_r writes the entry's strings into this fixed 16 KiB buffer. If the entry does not
  // fit, the call fails and no home folder is returned.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> resolve_app_data_dir() {
  // A relative $XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home == '/')
    return std::filesystem::path(data_home) / kAppIdentifier;
  auto home = home_dir();
  // With neither source available there is no fallback folder, and start-up gets this error.
  if (!home) return Error{"Unable to resolve the application data folder: no home folder"};
  return *home / ".local" / "share" / kAppIdentifier;
}

}  // namespace quorix_telu
