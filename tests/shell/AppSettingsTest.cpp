/*
 * Tests that CAppSettings, built from a program folder, reads choice.ini's WorkDir and the work
 * folder's Inkora.ini to fill its path and count members. It also tests that Problem reports what
 * a broken work folder lacks. Each case writes fresh files into its own TempDir before
 * constructing, because the constructor loads at once. LoadSettings rereads into the same object
 * after the files change.
 */
#include "shell/AppSettings.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using inkora::CAppSettings;
using inkora::test::TempDir;
using inkora::test::WriteFile;

namespace {

TEST(AppSettingsTest, DerivesPathsFromChoiceAndInkoraIni) {
    TempDir dir;
    // The trailing backslash in WorkDir is expected to become a slash: the work folder comes out
    // as "Inkora_K4C/".
    WriteFile(dir / "choice.ini", "[Inkora]\nWorkDir=Inkora_K4C\\\n");
    WriteFile(dir / "Inkora_K4C/Inkora.ini",
              "[setting]\nPrinterDll=VirtualPrinter\nPrinterSettingDll=VirtualSetting\nHotFolder=Hot\\In\n");
    const CAppSettings s(dir.Path());
    EXPECT_EQ(s.m_strAppDir, dir.Path());
    EXPECT_EQ(s.m_strWorkDir, dir / "Inkora_K4C/");
    EXPECT_EQ(s.m_strIniFile, dir / "Inkora_K4C/Inkora.ini");
    // Each library name gets ".so" appended and is resolved inside the work folder.
    EXPECT_EQ(s.m_strPrinterDll, dir / "Inkora_K4C/VirtualPrinter.so");
    EXPECT_EQ(s.m_strSettingDll, dir / "Inkora_K4C/VirtualSetting.so");
    // "Hot\In" coming out as "Hot/In" shows that every backslash in HotFolder becomes a slash, not
    // only a trailing one.
    EXPECT_EQ(s.m_strHotFolder, dir / "Inkora_K4C/Hot/In");
    EXPECT_EQ(s.m_strLanguageIni, dir / "Language/Language.ini");
    // The doubled slash comes from joining a work folder that already ends in "/" with
    // "/tyconfig.ini"; the test pins that exact string.
    EXPECT_EQ(s.ParameterFile(), dir / "Inkora_K4C//tyconfig.ini");
}

TEST(AppSettingsTest, MissingChoiceMakesTheProgramFolderTheWorkFolder) {
    TempDir dir;
    const CAppSettings s(dir.Path());
    // Without choice.ini, the work folder is the program folder itself and Inkora.ini is sought
    // there.
    EXPECT_EQ(s.m_strWorkDir, dir.Path());
    EXPECT_EQ(s.m_strIniFile, dir / "Inkora.ini");
    // With no Inkora.ini, PrinterDll and HotFolder fall back to a single blank and
    // PrinterSettingDll to nothing, which yields the names " .so" and ".so".
    EXPECT_EQ(s.m_strPrinterDll, dir / " .so");
    EXPECT_EQ(s.m_strSettingDll, dir / ".so");
    EXPECT_EQ(s.m_strHotFolder, dir / " ");
}

// What a broken work folder lacks is named with its file, not left to show as a library " .so".
TEST(AppSettingsTest, AProblemNamesTheSettingsFileAndTheMissingKey) {
    struct Case {
        const char* inkoraIni; // null: no file
        bool needHotFolder;
        const char* problem; // after the file's path; empty: none
    };
    // A blank PrinterDll counts as missing, and a missing HotFolder is a problem only when
    // needHotFolder asks for it.
    const Case cases[] = {
        {nullptr, false, " cannot be read"},
        {"[setting]\nHotFolder=Hot\n", false, " has no PrinterDll in section [setting]"},
        {"[setting]\nPrinterDll= \nHotFolder=Hot\n", false, " has no PrinterDll in section [setting]"},
        {"[setting]\nPrinterDll=p\n", true, " has no HotFolder in section [setting]"},
        {"[setting]\nPrinterDll=p\n", false, ""},
        {"[setting]\nPrinterDll=p\nHotFolder=Hot\n", true, ""},
    };
    for (const Case& c : cases) {
        // Labels each failure with the case's ini text, since all cases share one loop.
        SCOPED_TRACE(c.inkoraIni ? c.inkoraIni : "no Inkora.ini");
        TempDir dir;
        WriteFile(dir / "choice.ini", "[Inkora]\nWorkDir=W\\\n");
        if (c.inkoraIni)
            WriteFile(dir / "W/Inkora.ini", c.inkoraIni);
        const CAppSettings s(dir.Path());
        // An empty problem text means Problem must return ""; otherwise it must return the
        // settings file's path followed by that text.
        EXPECT_EQ(s.Problem(c.needHotFolder), *c.problem ? s.m_strIniFile + c.problem : "");
    }
}

TEST(AppSettingsTest, WorkDirWithoutSeparatorIsGluedToTheFileName) {
    TempDir dir;
    WriteFile(dir / "choice.ini", "[Inkora]\nWorkDir=abc\n");
    // WorkDir "abc" has no separator, so the file name is appended directly: "abc" + "Inkora.ini".
    WriteFile(dir / "abcInkora.ini", "[setting]\nPrinterDll=p\n");
    CAppSettings s(dir.Path());
    EXPECT_EQ(s.m_strIniFile, dir / "abcInkora.ini");
    EXPECT_EQ(s.m_strPrinterDll, dir / "abcp.so");

    WriteFile(dir / "choice.ini", "[Inkora]\nWorkDir=Inkora_L2/\n");
    // LoadSettings rereads choice.ini into the same object, and a forward-slash separator is kept
    // as it is.
    s.LoadSettings();
    EXPECT_EQ(s.m_strIniFile, dir / "Inkora_L2/Inkora.ini");
}

TEST(AppSettingsTest, HistoryDaysDefaultsToThirtyAndRefusesNegativeCounts) {
    // Each pair is the extra Inkora.ini line and the expected m_nHistoryDays: an absent, empty or
    // negative value gives 30, while zero is accepted.
    const std::pair<const char*, int> cases[] = {
        {"", 30},
        {"HistoryDays=\n", 30},
        {"HistoryDays=7\n", 7},
        {"HistoryDays=0\n", 0},
        {"HistoryDays=-3\n", 30},
    };
    for (const auto& [line, days] : cases) {
        SCOPED_TRACE(line);
        TempDir dir;
        WriteFile(dir / "choice.ini", "[Inkora]\nWorkDir=W\\\n");
        WriteFile(dir / "W/Inkora.ini", std::string("[setting]\nPrinterDll=p\n") + line);
        EXPECT_EQ(CAppSettings(dir.Path()).m_nHistoryDays, days);
    }
}

} // namespace
