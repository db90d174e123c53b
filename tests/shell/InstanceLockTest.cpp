#include "shell/InstanceLock.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace inkora {
namespace {

TEST(InstanceLockTest, ASecondHolderIsRefusedAndToldWhoHoldsTheFolder) {
    test::TempDir dir;
    CInstanceLock first(dir.Path());
    ASSERT_TRUE(first.TryAcquire());
    CInstanceLock second(dir.Path());
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_EQ(second.HolderPid(), ::getpid());
    EXPECT_NE(second.Explanation().find(std::to_string(::getpid())), std::string::npos);
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
}

// The kernel's lock table, not the pid left in the file, tells whether someone holds the folder now.
TEST(InstanceLockTest, CurrentHolderIsWhoHoldsTheLockNotWhoLastWroteTheFile) {
    test::TempDir dir;
    CInstanceLock observer(dir.Path());
    EXPECT_EQ(observer.CurrentHolder(), 0);
    {
        CInstanceLock holder(dir.Path());
        ASSERT_TRUE(holder.TryAcquire());
        EXPECT_EQ(observer.CurrentHolder(), ::getpid());
    }
    EXPECT_EQ(observer.HolderPid(), ::getpid()); // the file still names the ended holder
    EXPECT_EQ(observer.CurrentHolder(), 0);
    EXPECT_TRUE(observer.TryAcquire()); // asking took nothing away
}

TEST(InstanceLockTest, AnUnwritableFolderIsAnErrorNotAHolder) {
    CInstanceLock lock("/nonexistent-inkora-folder/");
    EXPECT_FALSE(lock.TryAcquire());
    EXPECT_NE(lock.Explanation().find("/nonexistent-inkora-folder/inkora.lock cannot be opened"),
              std::string::npos);
}

} // namespace
} // namespace inkora
