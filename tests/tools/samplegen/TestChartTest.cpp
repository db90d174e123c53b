// The charts as an operator sees them: written to a print file and turned into the program's own preview.
#include "document/BmpImage.h"
#include "document/PreviewGenerator.h"
#include "samplegen/BitmapFont.h"
#include "samplegen/ColourBars.h"
#include "samplegen/NozzleCheck.h"
#include "samplegen/PrintFileWriter.h"
#include "samplegen/TextChart.h"
#include "shell/IniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <set>

namespace inkora::samplegen {
namespace {

using Rgb = CBmpImage::Rgb;
// The preview is expected to render each single ink and each two-ink mix as a fully saturated RGB
// value, and paper as white.
constexpr Rgb kWhite{255, 255, 255}, kCyan{0, 255, 255}, kMagenta{255, 0, 255}, kYellow{255, 255, 0},
    kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// The preview of the chart the options describe, with the options' plane order in the work folder.
CBmpImage Preview(const CSampleOptions& options, const test::TempDir& dir) {
    // The print file and an Inkora.ini carrying the options' RIPCOLOR share one folder, because
    // the preview generator is built from that ini path.
    const auto chart = CTestChart::Create(options);
    const std::string path = dir / "chart.prn";
    std::string error;
    EXPECT_TRUE(CPrintFileWriter::Write(
        *chart, CPrintFileWriter::HeaderFor(*chart, options.xdpi, options.ydpi), path, error))
        << error;
    CIniFile::WriteInt(dir / "Inkora.ini", "setting", "RIPCOLOR", options.ripColor);
    const auto header = RipHeader::ReadFile(path, RipHeader::SizeWidth::Low32);
    EXPECT_TRUE(header);
    const auto result = CPreviewGenerator(dir / "Inkora.ini").GeneratePreview(*header, path, 1);
    EXPECT_EQ(result.outcome, CPreviewGenerator::Result::Outcome::Written) << result.message;
    // The preview lands beside the print file under path + ".bmp".
    auto image = CBmpImage::Load(path + ".bmp");
    EXPECT_TRUE(image);
    // On failure the EXPECTs above record it, and an empty image is returned so the caller's size
    // assertion fails instead of reading a missing image.
    return image ? *image : CBmpImage{};
}

// Maps a plane index to the preview colour of its ink under the given plane order. Any other plane
// previews as white.
Rgb ColourOf(unsigned plane, const InkPlanes& inks) {
    return plane == inks.cyan      ? kCyan
           : plane == inks.magenta ? kMagenta
           : plane == inks.yellow  ? kYellow
           : plane == inks.black   ? kBlack
                                   : kWhite; // planes beyond CMYK are not previewed
}

struct Format {
    int ripColor;
    int bits;
    int planes;
};

class TestChartTest : public ::testing::TestWithParam<Format> {
protected:
    CSampleOptions Options(CSampleOptions::Chart chart) const {
        CSampleOptions o;
        o.chart = chart;
        o.ripColor = GetParam().ripColor;
        o.bits = GetParam().bits;
        o.planes = GetParam().planes;
        o.width = 330;
        o.height = 120; // room for every line of text at 8 planes
        return o;
    }
    test::TempDir dir;
};

TEST_P(TestChartTest, ColourBarsShowTheInksAndTheirMixesInTheirColours) {
    const CSampleOptions options = Options(CSampleOptions::Chart::Bars);
    const CBmpImage preview = Preview(options, dir);
    ASSERT_EQ(preview.Width(), options.width);
    const auto chart = CTestChart::Create(options);
    const auto& bars = dynamic_cast<const CColourBars&>(*chart);
    // Seven bars cover the four inks and their three mixes, and one more follows for each plane
    // beyond four: 7 bars at 4 planes, 11 at 8.
    ASSERT_EQ(bars.Bars().size(), std::size_t(3 + options.planes));
    // Bars past the seventh ink planes that the preview does not show, so they stay white.
    const Rgb expected[] = {kCyan, kMagenta, kYellow, kBlack, kRed,  kGreen,
                            kBlue, kWhite,   kWhite,  kWhite, kWhite};
    for (std::size_t i = 0; i < bars.Bars().size(); ++i) {
        // Sampling the bar's ink centre on the top, middle and bottom lines checks that, in 2-bit
        // charts, all three drop levels preview in the same colour.
        const std::uint32_t centre = (bars.BarStart(i) + bars.BarInkEnd(i)) / 2;
        for (std::uint32_t y : {0u, options.height / 2, options.height - 1})
            EXPECT_EQ(preview.Pixel(centre, y), expected[i]) << "bar " << i << " line " << y;
        // BarInkEnd is the first column of the white gap, so it must be white.
        EXPECT_EQ(preview.Pixel(bars.BarInkEnd(i), 10), kWhite) << "gap after bar " << i;
    }
}

TEST_P(TestChartTest, TheNozzleCheckFiresEveryNozzleOfEveryPlaneOnceInItsBand) {
    const auto chart = CTestChart::Create(Options(CSampleOptions::Chart::Nozzle));
    const auto& nozzle = dynamic_cast<const CNozzleCheck&>(*chart);
    const std::uint32_t band = nozzle.BandHeight(), dash = nozzle.DashLength();
    ASSERT_GE(dash, 1u);
    int wrong = 0;
    // This test checks the chart itself, without a preview, and verifies every pixel of every
    // band.
    for (unsigned p = 0; p < unsigned(GetParam().planes); ++p)
        for (std::uint32_t x = 0; x < 330; ++x) {
            // The column's dash at its step of the staircase, then the rule under the staircase.
            const std::uint32_t dashAt = p * band + (x % CNozzleCheck::kSteps) * dash;
            const std::uint32_t ruleAt = p * band + CNozzleCheck::kSteps * dash;
            for (std::uint32_t y = 0; y < 120; ++y) {
                const bool inked = (y >= dashAt && y < dashAt + dash) || (y >= ruleAt && y < ruleAt + dash);
                wrong += (nozzle.Ink(p, x, y) != 0) != inked;
            }
        }
    EXPECT_EQ(wrong, 0);
    // Here 8*3+3 = 27 < 30, which leaves rows 27 to 29 of each band white.
    EXPECT_LT(CNozzleCheck::kSteps * dash + dash, band); // a white margin under each band
}

TEST_P(TestChartTest, TextShowsEachLineInTheInkOfItsPlane) {
    const CSampleOptions options = Options(CSampleOptions::Chart::Text);
    const CBmpImage preview = Preview(options, dir);
    const auto chart = CTestChart::Create(options);
    const auto& text = dynamic_cast<const CTextChart&>(*chart);
    // DescribeSample rebuilds, from the same options and ink order, the lines the chart was made
    // with.
    const auto lines = CTextChart::DescribeSample(options, chart->Shape().inks);
    const std::uint32_t scale = text.Magnification();
    // Every line must fit inside the preview height at the chart's magnification.
    ASSERT_LE(text.Top() + lines.size() * CBitmapFont::kLineAdvance * scale, preview.Height());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (char c : lines[i].text)
            EXPECT_TRUE(CBitmapFont::HasGlyph(c)) << c;
        const std::uint32_t top = text.Top() + std::uint32_t(i) * CBitmapFont::kLineAdvance * scale;
        std::set<Rgb> colours;
        // Collects every colour across the full width of the line's glyph rows. A line on a plane
        // that is not previewed must be pure white; any other line must show white and its ink
        // only.
        for (std::uint32_t y = top; y < top + CBitmapFont::kGlyphHeight * scale; ++y)
            for (std::uint32_t x = 0; x < preview.Width(); ++x)
                colours.insert(preview.Pixel(x, y));
        const Rgb ink = ColourOf(lines[i].plane, chart->Shape().inks);
        EXPECT_EQ(colours, (ink == kWhite ? std::set<Rgb>{kWhite} : std::set<Rgb>{kWhite, ink}))
            << lines[i].text;
    }
}

// RIPCOLOR 0, 1 and 2 vary the plane order, crossed with both bit depths and both plane counts.
INSTANTIATE_TEST_SUITE_P(Formats, TestChartTest,
                         ::testing::Values(Format{1, 1, 4}, Format{0, 2, 4}, Format{2, 1, 8},
                                           Format{1, 2, 8}));

} // namespace
} // namespace inkora::samplegen
