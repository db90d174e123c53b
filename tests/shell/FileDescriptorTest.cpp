/*
 * Tests CFileDescriptor::OpenForReading and the static ReadAt, which reads at an offset and
 * reports errno through an out parameter.
 */
#include "shell/FileDescriptor.h"

#include "support/TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace inkora {
namespace {

TEST(FileDescriptorTest, ReadAtStopsOnlyAtTheEndOfTheFileOrAnError) {
    test::TempDir dir;
    test::WriteFile(dir / "f", "0123456789");
    const CFileDescriptor file = CFileDescriptor::OpenForReading(dir / "f");
    ASSERT_GE(file.Get(), 0);
    char buffer[16] = {};
    int error = -1;
    // Reads 4 bytes from offset 3, giving "3456", and sets error to 0 on success.
    EXPECT_EQ(CFileDescriptor::ReadAt(file.Get(), buffer, 4, 3, &error), 4u);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(error, 0);
    // A short count with error 0 marks the end of the file, not a failure.
    EXPECT_EQ(CFileDescriptor::ReadAt(file.Get(), buffer, sizeof buffer, 6, &error), 4u); // the file ends
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(error, 0);

    // An invalid descriptor gives 0 bytes and EBADF, so only the error tells this apart from end
    // of file.
    EXPECT_EQ(CFileDescriptor::ReadAt(-1, buffer, sizeof buffer, 0, &error), 0u);
    EXPECT_EQ(error, EBADF);
    // A missing file yields a negative descriptor rather than throwing.
    EXPECT_LT(CFileDescriptor::OpenForReading(dir / "missing").Get(), 0);
}

} // namespace
} // namespace inkora
