/*
 * Checks platform::LockFile::TryAcquire, which makes name.lock in the directory QM207_LOCK_DIR
 * names and returns an empty result when the lock is taken or cannot be made. A lock is exclusive
 * inside one process and between processes. It is released when its holder object is reset or its
 * holding process ends. A helper child process takes a lock and prints "locked" or "refused", so
 * each test reads that line before checking.
 */
#include "platform/lock_file.h"

#include <gtest/gtest.h>

#include "usb_test_support.h"

namespace qm207 {
namespace {

using test::ChildProcess;
using test::ScopedEnv;
using test::ScratchDir;

TEST(LockFileTest, SecondHolderInThisProcessFailsUntilTheFirstLetsGo) {
  ScratchDir dir;
  ScopedEnv env("QM207_LOCK_DIR", dir.Path());
  auto first = platform::LockFile::TryAcquire("vornpp-0");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Path(), dir.Path() + "/vornpp-0.lock");
  EXPECT_FALSE(platform::LockFile::TryAcquire("vornpp-0"));
  EXPECT_TRUE(platform::LockFile::TryAcquire("vornpp-1"));
  first.reset();
  EXPECT_TRUE(platform::LockFile::TryAcquire("vornpp-0"));
}

TEST(LockFileTest, NamesThatCannotBeFilesAreRefused) {
  ScratchDir dir;
  ScopedEnv env("QM207_LOCK_DIR", dir.Path());
  // An empty name, one with a slash and one of 256 characters are all refused, while a device path
  // containing # and & is accepted.
  EXPECT_FALSE(platform::LockFile::TryAcquire(""));
  EXPECT_FALSE(platform::LockFile::TryAcquire("a/b"));
  EXPECT_FALSE(platform::LockFile::TryAcquire(std::string(256, 'x')));
  EXPECT_TRUE(platform::LockFile::TryAcquire("usb-1-2#vid_1e7b&pid_1011#SIM0000001"));
  ScopedEnv missing("QM207_LOCK_DIR", dir.Path() + "/missing");
  EXPECT_FALSE(platform::LockFile::TryAcquire("vornpp-0"));
}

TEST(LockFileTest, LockHeldByAnotherProcessIsRefusedUntilItEnds) {
  ScratchDir dir;
  ScopedEnv env("QM207_LOCK_DIR", dir.Path());
  {
    ChildProcess holder({QM207_USB_UNIT_HOLDER, "lock", "vornpp-5"});
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(holder.ReadLine(), "locked");
    EXPECT_FALSE(platform::LockFile::TryAcquire("vornpp-5"));
    // The other process is refused while this one holds a lock.
    auto mine = platform::LockFile::TryAcquire("vornpp-6");
    ASSERT_TRUE(mine);
    // The child is refused because this process holds vornpp-6.
    ChildProcess second({QM207_USB_UNIT_HOLDER, "lock", "vornpp-6"});
    EXPECT_EQ(second.ReadLine(), "refused");
  }
  // The holder has ended: the system dropped its lock.
  EXPECT_TRUE(platform::LockFile::TryAcquire("vornpp-5"));
}

}  // namespace
}  // namespace qm207
