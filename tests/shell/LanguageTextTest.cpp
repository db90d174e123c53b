/*
 * Tests for CLanguageText, which looks up a section and key in the language file that
 * Language/Language.ini names, and for FormatText, which fills numbered placeholders. Each lookup
 * test builds a TempDir holding a Language folder and reads through a const CLanguageText bound to
 * that folder. Two tests load the shipped english, chinese and tchinese files from the source
 * tree: one checks that every key the program asks for is present, the other that all three files
 * hold the same set of keys.
 */
#include "shell/LanguageText.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>

using inkora::CLanguageText;
using inkora::test::TempDir;
using inkora::test::WriteFile;

namespace {

TEST(LanguageTextTest, LooksUpTheChosenLanguageFileWithoutCaching) {
    TempDir dir;
    WriteFile(dir / "Language/Language.ini", "[LAN]\nLanguage=english\n");
    WriteFile(dir / "Language/english.ini", "[MENU]\n0=File\nEmpty=\n[Rstart]\n4=Exit?\n");
    WriteFile(dir / "Language/chinese.ini", "[MENU]\n0=文件\n");
    const CLanguageText text(dir.Path());
    EXPECT_EQ(text.Get("MENU", "0", "ERROR"), "File");
    EXPECT_EQ(text.Get("MENU", "00", "ERROR"), "ERROR"); // keys are text: "00" is not "0"
    // A key that is present with an empty value gives "", not the default, so an empty value and a
    // missing key are told apart.
    EXPECT_EQ(text.Get("MENU", "Empty", "ERROR"), "");
    EXPECT_EQ(text.ConfirmationText("4"), "Exit?");
    WriteFile(dir / "Language/Language.ini", "[LAN]\nLanguage=chinese\n");
    EXPECT_EQ(text.Get("MENU", "0", "ERROR"), "文件");
    EXPECT_EQ(text.ConfirmationText("4"), "");
}

// With no files at all, every lookup gives the caller's default, whatever text it holds.
TEST(LanguageTextTest, EmptyLanguageFolderGivesEveryDefault) {
    TempDir dir;
    const CLanguageText text(dir.Path());
    EXPECT_EQ(text.Get("MENU", "0", "ERROR"), "ERROR");
    EXPECT_EQ(text.Get("MENU", "5", "机器类型"), "机器类型");
    EXPECT_EQ(text.ConfirmationText("2"), "");
}

TEST(LanguageTextTest, MissingChoiceReadsLanguageIniIniAndConfirmationReadsDotIni) {
    // The fallback names are files too: a folder that happens to hold them is read.
    TempDir dir;
    // With no Language.ini, Get reads "Language.ini.ini" and ConfirmationText reads ".ini", an
    // empty language name followed by the extension.
    WriteFile(dir / "Language/Language.ini.ini", "[MENU]\n0=fallback\n");
    WriteFile(dir / "Language/.ini", "[Rstart]\n1=empty name\n");
    const CLanguageText text(dir.Path());
    EXPECT_EQ(text.Get("MENU", "0", "ERROR"), "fallback");
    EXPECT_EQ(text.ConfirmationText("1"), "empty name");
}

TEST(LanguageTextTest, ProcessInstanceFollowsTheProgramFolder) {
    TempDir dir;
    WriteFile(dir / "Language/Language.ini", "[LAN]\nLanguage=english\n");
    WriteFile(dir / "Language/english.ini", "[SYSTEM]\nTitle=Plant 3\n");
    // The free GetLanguageText takes no folder and answers from the folder set here.
    CLanguageText::SetProcessProgramFolder(dir.Path());
    EXPECT_EQ(inkora::GetLanguageText("SYSTEM", "Title", "Tessaly"), "Plant 3");
}

// Each shipped file is copied into a fresh folder as the chosen language, and every listed key
// must give something other than the "<missing>" default.
TEST(LanguageTextTest, ShippedLanguageFilesHoldEveryKeyInEachLanguage) {
    const std::string source = inkora::test::SourceDir() + "data/Language/";
    struct Key {
        const char* section;
        const char* key;
    };
    std::vector<Key> keys = {{"SYSTEM", "Title"}, {"SETCHOICE", "12"}, {"SETCHOICE", "122"}};
    // The operator's messages of the window, the document and the hot folder.
    for (const char* k :
         {"WaitForJob", "PortFailed", "CannotWrite", "EnterInteger", "OpenNoFile", "OpenNotAFile",
          "OpenBeingWritten", "OpenFailed", "HotFolderDelete", "HotFolderCreate", "HotFolderMove"})
        keys.push_back({"SYSTEM", k});
    for (const char* k :
         {"00", "0",  "1",  "2",  "3",  "4",  "5",  "01", "02", "04", "05", "06", "07", "08", "09",
          "11", "12", "21", "22", "23", "24", "25", "26", "31", "51", "52", "53", "54", "55"})
        keys.push_back({"MENU", k});
    for (const char* k : {"00", "0", "1", "2", "3", "01", "11", "21", "31", "41", "42", "43", "44"})
        keys.push_back({"TOOLBAR", k});
    static const std::vector<std::string> pane = [] {
        std::vector<std::string> v{"0", "1", "2", "3"};
        for (int k = 21; k <= 24; ++k)
            v.push_back(std::to_string(k));
        for (int k = 25; k <= 29; ++k)
            v.push_back(std::to_string(k));
        for (int k = 210; k <= 220; ++k)
            v.push_back(std::to_string(k));
        for (int k = 31; k <= 42; ++k)
            v.push_back(std::to_string(k));
        // Steps of 10 give 310, 320 … 410, which is eleven keys, for 47 pane keys in all.
        for (int k = 310; k <= 410; k += 10)
            v.push_back(std::to_string(k));
        return v;
    }();
    for (const auto& k : pane)
        keys.push_back({"PANE", k.c_str()});
    for (const char* k : {"0", "1", "2"})
        keys.push_back({"UV", k});
    for (const char* k : {"1", "2", "3", "4"})
        keys.push_back({"Rstart", k});
    for (const char* k : {"Unreadable", "ShortFile", "NoWidth", "NoHeight", "NoBytesPerLine", "NoXdpi",
                          "NoYdpi", "LineTooLarge", "NoRasterData", "FileChanged", "WhitePassWithdrawn",
                          "WhiteInkNotArmed", "WhiteInkNotReset", "Interrupted"})
        keys.push_back({"REASON", k});
    for (const char* k : {"SetAside", "NoHistory", "NotWritten"})
        keys.push_back({"HISTORY", k});

    // MENU keys 51 to 55 must hold these names unchanged in every language, matched in order: i =
    // 4 checks key "55" against "Inkora_K4C4H".
    const char* machineTypes[] = {"Inkora_K4C", "Inkora_K8C", "Inkora_L2", "Inkora_N3", "Inkora_K4C4H"};
    for (const char* language : {"english", "chinese", "tchinese"}) {
        TempDir dir;
        WriteFile(dir / "Language/Language.ini", std::string("[LAN]\nLanguage=") + language + "\n");
        WriteFile(dir / (std::string("Language/") + language + ".ini"),
                  inkora::test::ReadFile(source + language + ".ini"));
        const CLanguageText text(dir.Path());
        for (const auto& k : keys)
            EXPECT_NE(text.Get(k.section, k.key, "<missing>"), "<missing>")
                << language << " " << k.section << " " << k.key;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(text.Get("MENU", std::to_string(51 + i), ""), machineTypes[i]) << language;
    }
}

// What one language file says, the other two say too.
TEST(LanguageTextTest, TheThreeLanguageFilesHoldTheSameKeys) {
    // Reads a file as raw INI text. Empty lines and lines starting with ';' are skipped, and the
    // last "[...]" line becomes the current section. Each key is recorded as section plus the text
    // before the first '=', so "0=File" under [MENU] becomes "[MENU]0". Lines without '=' are
    // ignored, and the set drops duplicates and order.
    auto keysOf = [](const std::string& language) {
        std::set<std::string> keys;
        std::istringstream in(
            inkora::test::ReadFile(inkora::test::SourceDir() + "data/Language/" + language + ".ini"));
        std::string section;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == ';')
                continue;
            if (line[0] == '[')
                section = line;
            else if (const auto eq = line.find('='); eq != std::string::npos)
                keys.insert(section + line.substr(0, eq));
        }
        return keys;
    };
    const auto english = keysOf("english");
    EXPECT_EQ(keysOf("chinese"), english);
    EXPECT_EQ(keysOf("tchinese"), english);
}

TEST(LanguageTextTest, FormatTextPutsEachArgumentWhereItsNumberStands) {
    using inkora::FormatText;
    // Placeholders count from %1, and the text around them, here full-width punctuation, passes
    // through unchanged.
    EXPECT_EQ(FormatText("无法将 %1 移到 %2：%3", {"a.prn", "Finished", "denied"}),
              "无法将 a.prn 移到 Finished：denied");
    EXPECT_EQ(FormatText("%2 before %1", {"one", "two"}), "two before one");
    EXPECT_EQ(FormatText("%1 stays %1", {"%2"}), "%2 stays %2"); // one pass
    // A '%' not followed by a number stays as it is, and %3 with only one argument is also left as
    // written.
    EXPECT_EQ(FormatText("100% of %1, %3 and %", {"x"}), "100% of x, %3 and %");
}

} // namespace
