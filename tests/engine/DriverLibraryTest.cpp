/*
 * Tests that CDriverLibrary loads a driver library, calls through each entry point and refuses
 * libraries it cannot load. The recording driver logs every call it receives under the temporary
 * folder, so the call order and arguments can be checked afterwards.
 */
#include "engine/DriverLibrary.h"

#include "engine/RipHeader.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

using test::RecordingDriver;

TEST(DriverLibraryTest, ResolvesEveryEntryPointAndCallsThrough) {
    test::TempDir dir;
    const std::string path = RecordingDriver::Install(dir.Path(), "Printer");
    CDriverLibrary driver(path);
    ASSERT_TRUE(driver.IsLoaded()) << driver.Error();
    RipHeader header;
    header.byteperline = 3;
    header.color = 2;
    EXPECT_EQ(driver.InitPrinter(1), 1);
    EXPECT_EQ(driver.StartPrint(header, 0), 1);
    const unsigned char line[] = {0xAB, 0xCD};
    // The log shows the byte count followed by the bytes in lowercase hex, so {0xAB, 0xCD} becomes
    // "2 abcd".
    EXPECT_EQ(driver.WriteRipData(line, 2), 2);
    driver.SkipLines(4);
    driver.PausePrint();
    driver.ResumePrint();
    driver.AbortPrint();
    driver.EndRipData();
    EXPECT_NE(driver.Symbol("ChangeFeedingData"), nullptr);
    // Symbol returns null for a name the library does not export.
    EXPECT_EQ(driver.Symbol("NoSuchEntry"), nullptr);
    EXPECT_EQ(RecordingDriver::Calls(dir.Path(), "Printer"),
              (std::vector<std::string>{"InitPrinter 1", "StartPrint 0 0 0 3 0 0 0 2 0 0 0 0 0",
                                        "WriteRipData 2 abcd", "SkipLines 4", "PausePrint", "ResumePrint",
                                        "AbortPrint", "EndRipData"}));
}

TEST(DriverLibraryTest, MissingFilesAndEntryPointsAreNotLoadable) {
    test::TempDir dir;
    test::WriteFile(dir / "NotALibrary.so", "text");
    // These paths are a library lacking entry points, an absent file, a non-library file and an
    // empty path; each must leave the driver unloaded with an error.
    for (const std::string& path : {RecordingDriver::IncompleteLibraryPath(), dir / "Missing.so",
                                    dir / "NotALibrary.so", std::string()}) {
        CDriverLibrary driver(path);
        EXPECT_FALSE(driver.IsLoaded()) << path;
        EXPECT_FALSE(driver.Error().empty()) << path;
    }
    EXPECT_EQ(CDriverLibrary::NotLoadableMessage("/w/P.so"), "打印机Dll路径为：/w/P.so\n请检查Dll是否存在");
}

} // namespace
} // namespace inkora
