#include "engine/LineSink.h"

#include "engine/DriverLibrary.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

using test::RecordingDriver;

// Runs of blank lines of every length up to far beyond what the driver's int can count (fed through
// AddBlankLines rather than line by line) reach the driver as skips that never exceed the largest int.
TEST(LineSinkTest, BlankRunsReachTheDriverAsSkipsThatNeverWrap) {
    struct Case {
        std::uint64_t blankLines;
        std::vector<std::string> skips;
    };
    const std::uint64_t max = CLineSink::kMaxSkip;
    const Case cases[] = {
        {0, {}},
        {3, {"SkipLines 3"}},
        {max, {"SkipLines 2147483647"}},
        {max + 1, {"SkipLines 2147483647", "SkipLines 1"}},
        {2 * max + 5, {"SkipLines 2147483647", "SkipLines 2147483647", "SkipLines 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blankLines);
        test::TempDir dir;
        CDriverLibrary driver(RecordingDriver::Install(dir.Path(), "printer"));
        ASSERT_TRUE(driver.IsLoaded()) << driver.Error();
        CLineSink sink(driver);
        const unsigned char blank[2] = {0, 0};
        const unsigned char ink[2] = {0, 7};
        sink.AddBlankLines(c.blankLines - std::min<std::uint64_t>(c.blankLines, 1));
        if (c.blankLines > 0) {
            EXPECT_EQ(sink.Write(blank, sizeof blank), 0); // the last of the run through the blank test
        }
        EXPECT_EQ(sink.PendingBlankLines(), c.blankLines);
        EXPECT_EQ(sink.Write(ink, sizeof ink), 2);
        EXPECT_EQ(sink.PendingBlankLines(), 0u);
        auto expected = c.skips;
        expected.push_back("WriteRipData 2 0007");
        EXPECT_EQ(RecordingDriver::Calls(dir.Path(), "printer"), expected);
    }
}

TEST(LineSinkTest, TrailingBlankLinesAreNeverSent) {
    test::TempDir dir;
    CDriverLibrary driver(RecordingDriver::Install(dir.Path(), "printer"));
    CLineSink sink(driver);
    const unsigned char ink[1] = {1};
    sink.Write(ink, 1);
    sink.AddBlankLines(std::uint64_t(CLineSink::kMaxSkip) * 3);
    EXPECT_EQ(sink.Write(nullptr, 0), 0);
    EXPECT_EQ(RecordingDriver::Calls(dir.Path(), "printer"), std::vector<std::string>{"WriteRipData 1 01"});
}

} // namespace
} // namespace inkora
