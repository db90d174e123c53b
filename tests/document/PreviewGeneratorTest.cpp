/*
 * Drives the preview generator end to end: a fixture is written as a print file, its header is
 * read back from disk, and the generated ".bmp" next to it is loaded and checked pixel by pixel.
 * The RIPCOLOR setting in the test's ini file selects which planes are cyan, magenta, yellow and
 * black. The tests cover cell averaging, dropped partial cells, plane order, missing planes,
 * skipped, failed and cancelled runs, progress reports, and decoding by an outside image tool.
 */
#include "document/PreviewGenerator.h"

#include "PrintFileFixture.h"
#include "document/BmpImage.h"
#include "shell/IniFile.h"
#include "support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace inkora {
namespace {

using test::PrintFileFixture;
using Outcome = CPreviewGenerator::Result::Outcome;

// Each test gets its own temporary folder holding the ini file, the print file and its preview.
class PreviewGeneratorTest : public ::testing::Test {
protected:
    // Writes the fixture as a print file, completes its header from the file and makes its preview.
    CPreviewGenerator::Result Generate(const PrintFileFixture& file, std::uint32_t scale, int ripColor = 1,
                                       const std::string& name = "a.prn") {
        CIniFile::WriteInt(m_ini, "setting", "RIPCOLOR", ripColor);
        test::WriteFile(m_dir / name, file.Bytes());
        const auto header = RipHeader::ReadFile(m_dir / name, RipHeader::SizeWidth::Low32);
        EXPECT_TRUE(header);
        return CPreviewGenerator(m_ini).GeneratePreview(*header, m_dir / name, scale);
    }
    CBmpImage Preview(const std::string& name = "a.prn.bmp") {
        std::string error;
        auto image = CBmpImage::Load(m_dir / name, &error);
        EXPECT_TRUE(image) << error;
        // The empty image keeps a failed load from ending the test at once; the EXPECT above has
        // already recorded the failure.
        return image.value_or(CBmpImage());
    }

    test::TempDir m_dir;
    std::string m_ini = m_dir / "Inkora.ini";
};

TEST_F(PreviewGeneratorTest, HalfInkedCyanCellAtScaleFour) {
    PrintFileFixture file(8, 8, 4, false);
    for (std::uint32_t i = 0; i < 8; ++i) // 8 of the 16 pixels of cell (0, 0) in plane 0, cyan in mode 2
        file.SetPixel(i % 4, i / 4 * 2, 0);
    ASSERT_EQ(Generate(file, 4, 2).outcome, Outcome::Written);
    const CBmpImage image = Preview();
    ASSERT_EQ(image.Width(), 2u);
    ASSERT_EQ(image.Height(), 2u);
    // With 8 of 16 pixels inked and no black, red is (16 - 8) x 255 x 16 / 256 = 127.5, truncated
    // to 127.
    EXPECT_EQ(image.Pixel(0, 0), (CBmpImage::Rgb{127, 255, 255}));
    EXPECT_EQ(image.Pixel(1, 0), (CBmpImage::Rgb{255, 255, 255}));
}

TEST_F(PreviewGeneratorTest, PartialCellsAndRowsAreDropped) {
    // At xdpi 720 and ydpi 360 a scale 10 cell spans 10 columns and 5 lines. So 7205 columns give
    // 720 whole cells, 1003 lines give 200 rows, and 5 columns and 3 lines are left over.
    PrintFileFixture file(7205, 1003, 1, false, 720, 360);
    file.SetPixel(7204, 0, 0);   // in the dropped columns
    file.SetPixel(0, 1002, 0);   // in the dropped lines
    // 7199 = 719 x 10 + 9 and 999 = 199 x 5 + 4, the far corner of cell (719, 199).
    file.SetPixel(7199, 999, 0); // last pixel of the last whole cell
    const auto result = Generate(file, 10);
    ASSERT_EQ(result.outcome, Outcome::Written);
    EXPECT_EQ(result.width, 720u);
    EXPECT_EQ(result.height, 200u);
    const CBmpImage image = Preview();
    ASSERT_EQ(image.Width(), 720u);
    ASSERT_EQ(image.Height(), 200u);
    EXPECT_EQ(image.Pixel(719, 0), (CBmpImage::Rgb{255, 255, 255}));
    EXPECT_EQ(image.Pixel(0, 199), (CBmpImage::Rgb{255, 255, 255}));
    // One black pixel of 50 in mode 1: 49 x 255 x 50 / 2500 = 249.9.
    EXPECT_EQ(image.Pixel(719, 199), (CBmpImage::Rgb{249, 249, 249}));
}

TEST_F(PreviewGeneratorTest, PlaneOrderFollowsRipColor) {
    struct Case {
        int ripColor;
        CBmpImage::Rgb plane0;
    };
    // Plane 0 is yellow in mode 0, black in mode 1 and cyan in mode 2. At scale 2 all four pixels
    // of the single cell are inked, so the inked channel drops to 0.
    for (const Case& c : {Case{0, {255, 255, 0}}, Case{1, {0, 0, 0}}, Case{2, {0, 255, 255}}}) {
        PrintFileFixture file(2, 2, 4, false);
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x)
                file.SetPixel(x, y, 0);
        ASSERT_EQ(Generate(file, 2, c.ripColor).outcome, Outcome::Written);
        EXPECT_EQ(Preview().Pixel(0, 0), c.plane0) << "RIPCOLOR " << c.ripColor;
    }
}

TEST_F(PreviewGeneratorTest, EveryNonZeroTwoBitValueIsInk) {
    // With width 4 and two bits a pixel, byteperline is 1 and bit is 2, so pixels 1 to 3 hold the
    // values 1, 2 and 3 in one byte.
    PrintFileFixture file(4, 1, 4, true);
    for (unsigned v = 1; v <= 3; ++v)
        file.SetPixel(v, 0, 0, v);
    ASSERT_EQ(Generate(file, 1, 1).outcome, Outcome::Written);
    const CBmpImage image = Preview();
    ASSERT_EQ(image.Width(), 4u);
    EXPECT_EQ(image.Pixel(0, 0), (CBmpImage::Rgb{255, 255, 255}));
    for (std::uint32_t x = 1; x <= 3; ++x)
        EXPECT_EQ(image.Pixel(x, 0), (CBmpImage::Rgb{0, 0, 0})) << "value " << x;
}

// Width 1 gives byteperline 1 and bit 8, so each plane of a line is one byte.
TEST_F(PreviewGeneratorTest, MissingPlanesCountAsNoInk) {
    // Two planes: in mode 2 they are cyan and magenta; yellow and black are absent, not read from the
    // next line.
    PrintFileFixture file(1, 2, 2, false);
    file.SetPixel(0, 0, 0);
    file.SetPixel(0, 1, 0);
    file.SetPixel(0, 1, 1);
    ASSERT_EQ(Generate(file, 1, 2).outcome, Outcome::Written);
    const CBmpImage image = Preview();
    EXPECT_EQ(image.Pixel(0, 0), (CBmpImage::Rgb{0, 255, 255}));
    EXPECT_EQ(image.Pixel(0, 1), (CBmpImage::Rgb{0, 0, 255}));
}

TEST_F(PreviewGeneratorTest, UnknownRipColorLeavesRowsWhite) {
    PrintFileFixture file(2, 2, 4, false);
    file.SetPixel(0, 0, 0);
    // An unknown mode still counts as a written preview; only the pixels stay white.
    ASSERT_EQ(Generate(file, 1, 7).outcome, Outcome::Written);
    EXPECT_EQ(Preview().Pixel(0, 0), (CBmpImage::Rgb{255, 255, 255}));
}

TEST_F(PreviewGeneratorTest, ReplacesAnOlderPreviewAndLeavesNoTemporaryFile) {
    test::WriteFile(m_dir / "a.prn.bmp", "old");
    PrintFileFixture file(16, 16, 4, false);
    ASSERT_EQ(Generate(file, 4).outcome, Outcome::Written);
    EXPECT_EQ(Preview().Width(), 4u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir.Path()))
        ++entries;
    // The old four-byte file is replaced by a real 4 by 4 preview, and no other file is left in
    // the folder.
    EXPECT_EQ(entries, 3); // Inkora.ini, a.prn, a.prn.bmp
}

TEST_F(PreviewGeneratorTest, DegenerateInputsWriteNoPreview) {
    struct Case {
        const char* what;
        int xdpi;
        std::uint32_t width;
        std::uint32_t scale;
    };
    // Both cases are refused before any output is opened: a zero xdpi, and a scale of 17 whose one
    // cell is wider than the 16 columns.
    for (const Case& c : {Case{"xdpi 0", 0, 16, 1}, Case{"scale wider than the image", 360, 16, 17}}) {
        PrintFileFixture file(c.width, 4, 4, false, c.xdpi);
        // Headers are given as the fixture holds them: a file reader refuses xdpi 0 before this point.
        test::WriteFile(m_dir / "a.prn", file.Bytes());
        // The fixture's header is passed directly because reading it from the file would already
        // reject xdpi 0.
        const auto result = CPreviewGenerator(m_ini).GeneratePreview(file.header, m_dir / "a.prn", c.scale);
        EXPECT_EQ(result.outcome, Outcome::Skipped) << c.what;
        EXPECT_FALSE(std::filesystem::exists(m_dir / "a.prn.bmp")) << c.what;
    }
}

// Scale 0 is not refused: it yields a preview at the print file's own size.
TEST_F(PreviewGeneratorTest, ScaleZeroGivesFullSize) {
    PrintFileFixture file(5, 3, 4, false);
    const auto result = Generate(file, 0);
    ASSERT_EQ(result.outcome, Outcome::Written);
    EXPECT_EQ(result.width, 5u);
    EXPECT_EQ(result.height, 3u);
}

TEST_F(PreviewGeneratorTest, UnreadablePrintFileWritesNothing) {
    PrintFileFixture file(4, 4, 4, false);
    // The print file is never written, so reading it fails and no preview is created.
    const auto result = CPreviewGenerator(m_ini).GeneratePreview(file.header, m_dir / "gone.prn", 1);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "gone.prn.bmp"));
}

TEST_F(PreviewGeneratorTest, AFileCutShortAfterItsHeaderWasReadShowsTheMissingLinesBlank) {
    PrintFileFixture file(8, 4, 4, false);
    for (std::uint32_t y = 0; y < 4; ++y)
        file.SetPixel(0, y, 0);
    test::WriteFile(m_dir / "a.prn", file.Bytes());
    // The header is read while the file is whole, and then the file is cut to 2 lines of 4 planes,
    // so the generator finds fewer lines than the header states.
    const auto header = RipHeader::ReadFile(m_dir / "a.prn");
    ASSERT_TRUE(header);
    std::filesystem::resize_file(m_dir / "a.prn", RipHeader::kSize + 2 * 4 * file.header.byteperline);
    ASSERT_EQ(CPreviewGenerator(m_ini).GeneratePreview(*header, m_dir / "a.prn", 1).outcome,
              Outcome::Written);
    const CBmpImage image = Preview();
    EXPECT_EQ(image.Pixel(0, 1), (CBmpImage::Rgb{0, 0, 0}));
    EXPECT_EQ(image.Pixel(0, 2), (CBmpImage::Rgb{255, 255, 255}));
    EXPECT_EQ(image.Pixel(0, 3), (CBmpImage::Rgb{255, 255, 255}));
}

// Progress is counted in raster bytes: 16 lines x 4 planes x 2 bytes a line = 128. The callback's
// return value decides whether generation goes on.
TEST_F(PreviewGeneratorTest, ProgressReachesTheTotalAndCanCancel) {
    PrintFileFixture file(16, 16, 4, false);
    test::WriteFile(m_dir / "a.prn", file.Bytes());
    const auto header = RipHeader::ReadFile(m_dir / "a.prn");
    ASSERT_TRUE(header);
    std::uint64_t last = 0, total = 0;
    int calls = 0;
    const auto record = [&](std::uint64_t done, std::uint64_t all) {
        EXPECT_GT(done, last);
        last = done;
        total = all;
        return ++calls < 100;
    };
    ASSERT_EQ(CPreviewGenerator(m_ini).GeneratePreview(*header, m_dir / "a.prn", 4, record).outcome,
              Outcome::Written);
    // Four calls for a 16 by 16 image at scale 4, one per output row of 4 lines. Each call reports
    // strictly more bytes than the last, and the final one equals the total.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(last, total);
    EXPECT_EQ(total, 16u * 4 * 2);

    // Returning false from the first report cancels the run and leaves no preview behind.
    const auto stop = [](std::uint64_t, std::uint64_t) { return false; };
    std::filesystem::remove(m_dir / "a.prn.bmp");
    EXPECT_EQ(CPreviewGenerator(m_ini).GeneratePreview(*header, m_dir / "a.prn", 4, stop).outcome,
              Outcome::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "a.prn.bmp"));
}

// Our reader could share a mistake with our writer; ImageMagick must see the same pixels.
TEST_F(PreviewGeneratorTest, AnImageToolDecodesThePreview) {
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's identify is not installed (scripts/setup installs imagemagick)";
    // Width 3 gives byteperline 1 and so bit 2, which places x = 2 at bit offset 4. Each BMP row
    // of 3 pixels x 3 bytes is padded to 12 bytes.
    PrintFileFixture file(3, 2, 4, false); // odd width: rows carry padding
    file.SetPixel(0, 0, 1);                // cyan in mode 1
    file.SetPixel(2, 1, 0);                // black
    ASSERT_EQ(Generate(file, 1).outcome, Outcome::Written);
    const std::string command =
        "identify -format '%m %w %h %[pixel:p{0,0}] %[pixel:p{2,1}] %[pixel:p{1,1}]' '" +
        (m_dir / "a.prn.bmp") + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    // ImageMagick must report a BMP3 file of 3 by 2 with cyan at (0, 0), black at (2, 1) and white
    // at (1, 1).
    EXPECT_EQ(std::string(buffer, n), "BMP3 3 2 srgb(0,255,255) srgb(0,0,0) srgb(255,255,255)");
}

} // namespace
} // namespace inkora
