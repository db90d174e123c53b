/*
 * Checks that files from CPrintFileWriter read back as they were written. Across 1- and 2-bit
 * depths, 4 and 8 planes and widths that are not multiples of 8, the header fields and every
 * packed pixel must match the chart, and no hidden partial file may remain. A second test makes
 * writes fail, once into a missing folder and once onto an existing folder, and expects an error
 * naming the path with nothing left behind.
 */
#include "samplegen/PrintFileWriter.h"

#include "samplegen/TestChart.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace inkora::samplegen {
namespace {

// Every level at every position, different per plane and line.
class PatternChart : public CTestChart {
public:
    using CTestChart::CTestChart;
    unsigned Ink(unsigned plane, std::uint32_t x, std::uint32_t y) const override {
        // Worked: with maxLevel 3, pixel x=2, y=1 on plane 1 gets (14+3+1)%4 = 2, so a shifted or
        // swapped plane or line reads back as wrong values.
        return (x * 7 + y * 3 + plane) % (m_geometry.maxLevel + 1);
    }
};

// The hidden partial files left in folder for the target name.
int PartialFiles(const std::filesystem::path& folder, const std::string& name) {
    // Counts entries whose name starts with "." + name + "."; rfind at position 0 works as a
    // prefix test.
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().filename().string().rfind("." + name + ".", 0) == 0;
    return n;
}

struct Format {
    int bits;
    unsigned planes;
    std::uint32_t width;
};

class PrintFileWriterTest : public ::testing::TestWithParam<Format> {};

// What readers make of the file: the header they complete from it and each pixel, decoded as they decode
// it, must be what the chart drew.
TEST_P(PrintFileWriterTest, ReadersSeeThePlanesBitsAndPixelsTheChartDrew) {
    const Format f = GetParam();
    CTestChart::Geometry g;
    g.width = f.width;
    g.height = 5;
    g.planes = f.planes;
    // 2-bit charts draw levels 0 to 3, and 1-bit charts draw 0 or 1.
    g.maxLevel = f.bits == 2 ? 3 : 1;
    const PatternChart chart(g);
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(
        CPrintFileWriter::Write(chart, CPrintFileWriter::HeaderFor(chart, 720, 360), dir / "p.prn", error))
        << error;

    const auto header = RipHeader::ReadFile(dir / "p.prn");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->color, int(f.planes));
    EXPECT_EQ(header->bit, f.bits);
    EXPECT_EQ(header->IsTwoBit(), f.bits == 2);
    EXPECT_EQ(header->xdpi, 720);
    EXPECT_EQ(header->ydpi, 360);
    // Width 17 at 2 bits gives (34+7)/8 = 5 bytes per line, with the last byte partly padding.
    EXPECT_EQ(header->byteperline, (f.width * f.bits + 7) / 8);
    const std::string bytes = test::ReadFile(dir / "p.prn");
    // The file must hold exactly the header and the raster, with no trailing bytes.
    ASSERT_EQ(bytes.size(), RipHeader::kSize + header->RasterDataSize());

    const unsigned mask = f.bits == 2 ? 3 : 1;
    int wrong = 0;
    for (std::uint32_t y = 0; y < g.height; ++y)
        for (unsigned p = 0; p < f.planes; ++p)
            for (std::uint32_t x = 0; x < f.width; ++x) {
                // Pixels are unpacked from the least significant bit. At 2 bits, x=5 sits at bit
                // offset 10, which is byte 1 shifted right by 2.
                const std::uint64_t at = std::uint64_t(x) * f.bits;
                const std::size_t byte =
                    RipHeader::kSize + (std::size_t(y) * f.planes + p) * header->byteperline + at / 8;
                const unsigned value = (std::uint8_t(bytes[byte]) >> (at % 8)) & mask;
                wrong += value != chart.Ink(p, x, y);
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(PartialFiles(dir.Path(), "p.prn"), 0);
}

// Widths 21 and 17 leave partial final bytes, and 1441 at 2 bits gives 361 bytes per plane.
INSTANTIATE_TEST_SUITE_P(Formats, PrintFileWriterTest,
                         ::testing::Values(Format{1, 4, 16}, Format{1, 8, 21}, Format{2, 4, 17},
                                           Format{2, 8, 1441}));

TEST(PrintFileWriterFailureTest, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothing) {
    CSampleOptions options;
    options.width = 16;
    options.height = 2;
    const auto chart = CTestChart::Create(options);
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(CPrintFileWriter::Write(*chart, CPrintFileWriter::HeaderFor(*chart, 360, 360),
                                         dir / "missing/p.prn", error));
    // The message names the dot-prefixed partial file, which could not be created inside the
    // missing folder.
    EXPECT_NE(error.find("missing/.p.prn."), std::string::npos) << error;

    // A target that is a folder: the data is written, the rename fails, and the partial file goes.
    std::filesystem::create_directories(dir / "taken.prn/inside");
    EXPECT_FALSE(CPrintFileWriter::Write(*chart, CPrintFileWriter::HeaderFor(*chart, 360, 360),
                                         dir / "taken.prn", error));
    EXPECT_NE(error.find("taken.prn"), std::string::npos) << error;
    EXPECT_EQ(PartialFiles(dir.Path(), "taken.prn"), 0);
}

} // namespace
} // namespace inkora::samplegen
