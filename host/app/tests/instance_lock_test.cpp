/*
 * Tests InstanceLock, which guards a data folder with a lock file. try_acquire fails when the
 * folder cannot hold that file, and otherwise yields a lock whose held() tells whether it was
 * taken. A lock is let go when the object holding it is destroyed, including an object it was
 * moved into. A child process spawned while the lock is held must not keep it.
 */
#include "app/instance_lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/tests/temp_dir.hpp"

extern char** environ;

namespace quorix_telu {
namespace {

// Probes by taking the lock and dropping the probe at once; a failed probe counts as not free.
bool lock_is_free(const std::filesystem::path& dir) {
  auto probe = InstanceLock::try_acquire(dir);
  EXPECT_TRUE(probe.ok()) << probe.error();
  return probe.ok() && probe.value().held();
}

TEST(InstanceLock, OneHolderPerFolderUntilItLetsGo) {
  testing::TempDir dir;
  std::optional<InstanceLock> first;
  {
    auto taken = InstanceLock::try_acquire(dir.path());
    ASSERT_TRUE(taken.ok()) << taken.error();
    ASSERT_TRUE(taken.value().held());
    // Moving into the optional keeps the lock alive after the Result that carried it goes out of
    // scope.
    first.emplace(std::move(taken.value()));
  }
  EXPECT_FALSE(lock_is_free(dir.path()));

  testing::TempDir other;
  EXPECT_TRUE(lock_is_free(other.path())) << "another folder has a lock of its own";

  first.reset();
  EXPECT_TRUE(lock_is_free(dir.path()));
}

// The window starts helper processes (the web view's); one that outlives a crashed window must
// not keep the folder locked.
TEST(InstanceLock, ChildProcessesDoNotInheritTheLock) {
  testing::TempDir dir;
  auto taken = InstanceLock::try_acquire(dir.path());
  ASSERT_TRUE(taken.ok() && taken.value().held());
  InstanceLock lock = std::move(taken.value());

  pid_t child = 0;
  char sleep_name[] = "sleep";
  char seconds[] = "30";
  char* arguments[] = {sleep_name, seconds, nullptr};
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ), 0);
  { InstanceLock released = std::move(lock); }
  const bool free_while_child_runs = lock_is_free(dir.path());
  // The child is killed and reaped only after the probe, so it is alive during the check.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(free_while_child_runs);
}

TEST(InstanceLock, AFolderThatCannotHoldTheLockFileIsAnError) {
  testing::TempDir dir;
  // The folder does not exist, so the lock file cannot be created; the error text must name that
  // file.
  auto taken = InstanceLock::try_acquire(dir / "missing");
  ASSERT_FALSE(taken.ok());
  EXPECT_NE(taken.error().find("quorix-telu.lock"), std::string::npos) << taken.error();
}

}  // namespace
}  // namespace quorix_telu
