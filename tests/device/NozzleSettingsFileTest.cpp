/*
 * Tests for reading and writing the nozzle settings files. One file holds the head groups' seven
 * fields and their colours as whitespace-separated numbers; the other holds an 84-number voltage
 * curve. Each test writes a file into a fresh temporary folder, reads it with the static File
 * functions, and checks the values, the count of numbers read and, when saving, the exact text
 * written back. The last test fixes the text-to-number rules that saving relies on: Number accepts
 * only one whole finite number, LeadingNumber reads a prefix, and Format writes short forms.
 */
#include "device/NozzleSettingsFile.h"

#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace inkora {
namespace {

using File = CNozzleSettingsFile;

TEST(NozzleSettingsFile, TempVolRoundTripKeepsNumbersAndColours) {
    test::TempDir dir;
    const std::string path = File::TempVolPath(dir.Path());
    // The first line holds 1 + 55 numbers, which fill 8 groups × 7 fields = 56 values. The 8
    // colours on the second line bring the count to 64.
    std::string content = "21.5";
    for (int i = 1; i < 56; ++i)
        content += " " + std::to_string(i);
    content += "\n0 1 2 3 -1 4 3 2\n";
    test::WriteFile(path, content);

    const File::TempVol saved = File::LoadTempVol(path);
    EXPECT_TRUE(saved.found);
    EXPECT_EQ(saved.numbersRead, 64);
    EXPECT_EQ(File::Show(saved.values[0][0]), "21.5");
    // Number index 55 lands in the last group's last field, because 55 = 7 × 7 + 6.
    EXPECT_EQ(saved.values[7][6], 55.0f);
    EXPECT_EQ(saved.colours, (GroupColours{0, 1, 2, 3, -1, -1, 3, 2})); // 4 is no colour

    FieldTexts texts;
    for (int g = 0; g < kHeadGroups; ++g)
        for (int n = 0; n < kGroupFields; ++n)
            texts[g][n] = File::Show(saved.values[g][n]);
    // Each changed text tests one save rule: trailing zeros, an empty field, a number too long for
    // plain form, and junk after a leading number.
    texts[0][1] = "21.50";
    texts[0][2] = "";
    texts[0][3] = "99999999";
    texts[0][4] = " -3.25abc";
    std::string error;
    ASSERT_TRUE(File::SaveTempVol(path, texts, saved.colours, error)) << error;
    const std::string written = test::ReadFile(path);
    // The first 25 characters trace those rules: "21.50" gives 21.5, the empty text gives 0,
    // 99999999 becomes 1e+08 and " -3.25abc" keeps -3.25. The unchanged 5 follows.
    EXPECT_EQ(written.substr(0, 25), "21.5 21.5 0 1e+08 -3.25 5");
    // One space follows every colour, -1 included, so the last 18 characters are the colours with
    // no newline after them.
    EXPECT_EQ(written.substr(written.size() - 18), "0 1 2 3 -1 -1 3 2 ");
    EXPECT_EQ(written.find('\n'), std::string::npos);

    const File::TempVol again = File::LoadTempVol(path);
    EXPECT_EQ(again.numbersRead, 64);
    // The saved 1e+08 reads back as 100000000, not as the 99999999 that was typed.
    EXPECT_EQ(File::Show(again.values[0][3]), "100000000.0");
    EXPECT_EQ(again.colours, saved.colours);
}

TEST(NozzleSettingsFile, AShortOrBrokenTempVolStopsAtTheFirstNonNumber) {
    test::TempDir dir;
    const std::string path = dir / "TempVol.txt";
    EXPECT_FALSE(File::LoadTempVol(path).found);
    // Reading stops at "x", so two numbers count and every later value and colour keeps its
    // default of 0 or -1.
    test::WriteFile(path, "1 2 x 4");
    const File::TempVol partial = File::LoadTempVol(path);
    EXPECT_TRUE(partial.found);
    EXPECT_EQ(partial.numbersRead, 2);
    EXPECT_EQ(partial.values[0][2], 0.0f);
    EXPECT_EQ(partial.colours[0], -1);
}

TEST(NozzleSettingsFile, SaveReportsAFileThatCannotBeReplaced) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "TempVol.txt"); // a folder in the file's place
    std::string error;
    // A folder in the file's place makes the save fail and fill the error text.
    EXPECT_FALSE(File::SaveTempVol(dir / "TempVol.txt", FieldTexts{}, GroupColours{}, error));
    EXPECT_FALSE(error.empty());
}

TEST(NozzleSettingsFile, TheCurveNeedsAllEightyFourNumbers) {
    test::TempDir dir;
    const std::string path = File::CurvePath(dir.Path());
    EXPECT_FALSE(File::LoadCurve(path).found);
    std::string content;
    for (int i = 0; i < 83; ++i)
        content += std::to_string(i) + ".25\n";
    test::WriteFile(path, content);
    // 83 values, one short of 84, leave the curve incomplete, but the count read is still
    // reported.
    EXPECT_FALSE(File::LoadCurve(path).Complete());
    EXPECT_EQ(File::LoadCurve(path).numbersRead, 83);
    // A number after the 84th is accepted, and the 84th entry takes 83.5.
    test::WriteFile(path, content + "83.5 99");
    const File::Curve curve = File::LoadCurve(path);
    EXPECT_TRUE(curve.Complete());
    EXPECT_EQ(curve.values[83], 83.5f);
}

TEST(NozzleSettingsFile, NumbersOfFieldTexts) {
    EXPECT_EQ(File::Number(" 21.5 "), 21.5f);
    EXPECT_EQ(File::Number("-1e2"), -100.0f);
    EXPECT_EQ(File::Number("+3"), 3.0f);
    // Each text is refused because the whole text must be one finite number, apart from
    // surrounding spaces.
    for (const char* text : {"", "abc", "21.5x", "1..2", "nan", "inf", "--1", "+-1"})
        EXPECT_EQ(File::Number(text), std::nullopt) << text;
    EXPECT_EQ(File::LeadingNumber("21.5x"), 21.5);
    EXPECT_EQ(File::LeadingNumber("  -.5e1z"), -5.0);
    // When no number starts the text, LeadingNumber returns 0 rather than failing.
    EXPECT_EQ(File::LeadingNumber("x1"), 0.0);
    EXPECT_EQ(File::Format(99999999), "1e+08");
    EXPECT_EQ(File::Format(21.5), "21.5");
    EXPECT_EQ(File::Format(0.1f), "0.1");
}

} // namespace
} // namespace inkora
