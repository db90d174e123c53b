#include "shell/FileVersion.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace inkora::test {
namespace {

// What the About box reads: the build's version in the staged program and in every work folder's libraries.
TEST(StagedVersionTest, TheProgramAndEveryWorkFolderLibraryCarryTheBuildsVersion) {
    EXPECT_EQ(CFileVersion::Read(StageDir() + "inkora"), INKORA_EXPECTED_VERSION);
#ifdef INKORA_TEST_WITH_WINDOW
    EXPECT_EQ(CFileVersion::Read(StageDir() + "inkora-window"), INKORA_EXPECTED_VERSION);
#endif
    for (const char* type : {"Inkora_K4C", "Inkora_K8C", "Inkora_L2", "Inkora_N3", "Inkora_K4C4H"})
        for (const char* library : {"VirtualPrinter.so", "VirtualPrinterSetting.so", "KWTCut.so"})
            EXPECT_EQ(CFileVersion::Read(StageDir() + type + "/" + library), INKORA_EXPECTED_VERSION)
                << type << "/" << library;
}

} // namespace
} // namespace inkora::test
