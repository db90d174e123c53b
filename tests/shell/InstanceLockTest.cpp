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

TEST(InstanceLockTest, AnUnwritableFolderIsAnErrorNotAHolder) {
    CInstanceLock lock("/nonexistent-inkora-folder/");
    EXPECT_FALSE(lock.TryAcquire());
    EXPECT_NE(lock.Explanation().find("/nonexistent-inkora-folder/inkora.lock cannot be opened"),
              std::string::npos);
}

} // namespace
} // namespace inkora
