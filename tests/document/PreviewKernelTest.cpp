// The word-at-a-time kernel against a plain pixel-by-pixel reference over random headers and contents.
#include "document/PreviewKernel.h"

#include "document/PreviewGeometry.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace inkora {
namespace {

// The reduction written the obvious way: every pixel of every cell, every plane 0..3, decoded on its own.
std::vector<unsigned char> ReferenceRow(const RipHeader& h, const CPreviewGeometry& g,
                                        const std::vector<unsigned char>& raster, std::uint32_t y, int mode) {
    // For colour modes 0 to 2, the plane index that holds cyan, magenta, yellow and black, in that
    // order.
    static const int kPlaneOf[3][4] = {{2, 1, 0, 3}, {1, 2, 3, 0}, {0, 1, 2, 3}};
    std::vector<unsigned char> rgb(std::size_t(g.width) * 3);
    const std::uint64_t bpl = h.byteperline, bit = std::uint32_t(h.bit);
    for (std::uint32_t x = 0; x < g.width; ++x) {
        // Inked pixel counts per plane. Planes at or beyond h.color stay 0, which is how missing
        // planes count as no ink.
        std::uint64_t n[4] = {0, 0, 0, 0};
        for (std::uint64_t r = 0; r < g.rowsPerCell; ++r)
            for (std::uint64_t c = std::uint64_t(x) * g.scale; c < std::uint64_t(x + 1) * g.scale; ++c)
                for (int p = 0; p < 4 && p < h.color; ++p) {
                    const std::uint64_t line = std::uint64_t(y) * g.rowsPerCell + r;
                    // Lines are stored one after another, each holding h.color planes of
                    // byteperline bytes, in plane order.
                    const unsigned char* plane = raster.data() + (line * h.color + p) * bpl;
                    const std::uint64_t v = c * bit;
                    if (v / 8 >= bpl)
                        continue;
                    const unsigned value = plane[v / 8] >> (v % 8);
                    // In two-bit files any nonzero pair of bits is ink. Otherwise only the lowest
                    // bit of the pixel's field counts, even when bit is wider than 1.
                    if (h.IsTwoBit() ? (value & 3) != 0 : (value & 1) == 1)
                        ++n[p];
                }
        const std::uint64_t t = g.cellSize, nc = n[kPlaneOf[mode][0]], nm = n[kPlaneOf[mode][1]],
                            ny = n[kPlaneOf[mode][2]], nk = n[kPlaneOf[mode][3]];
        // Each channel is scaled by the share of cell pixels without its ink and by the share
        // without black, then truncated. For example, t = 4 with nk = 2 and the channel's ink 0
        // gives 4 x 255 x 2 / 16 = 127.5, so 127.
        auto channel = [&](std::uint64_t v) {
            return static_cast<unsigned char>(double(t - v) * 255.0 * double(t - nk) /
                                              (double(t) * double(t)));
        };
        rgb[3 * x] = channel(nc);
        rgb[3 * x + 1] = channel(nm);
        rgb[3 * x + 2] = channel(ny);
    }
    return rgb;
}

// Runs with every vector unit the processor has, with AVX2 alone and with the portable counter, so each
// counter the processor can run is held to the reference.
using Units = CPreviewKernel::VectorUnits;
class PreviewKernelRandomTest : public ::testing::TestWithParam<Units> {
protected:
    // The limit set for a case is restored to All in TearDown, so later tests run with every unit
    // again.
    void SetUp() override { CPreviewKernel::LimitVectorUnits(GetParam()); }
    void TearDown() override { CPreviewKernel::LimitVectorUnits(Units::All); }
};

INSTANTIATE_TEST_SUITE_P(Counters, PreviewKernelRandomTest,
                         ::testing::Values(Units::All, Units::Avx2, Units::None), [](const auto& info) {
                             return info.param == Units::All    ? "AllVectorUnits"
                                    : info.param == Units::Avx2 ? "Avx2"
                                                                : "Portable";
                         });

TEST_P(PreviewKernelRandomTest, EqualsReferenceOnRandomHeadersScalesAndContents) {
    // A fixed seed makes every trial, and any failure it reports, repeat exactly.
    std::mt19937 rng(20261211);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 400; ++trial) {
        RipHeader h;
        h.signature = pick(0, 1) ? RipHeader::kTwoBitSignature : pick(0, 0x7fff);
        h.width = pick(1, 700);
        // Mostly 1 or 2 bits per pixel as files carry them; sometimes other widths of line.
        const int bitChoice = pick(0, 5);
        h.byteperline = bitChoice < 2   ? (h.width + 7) / 8
                        : bitChoice < 4 ? (h.width * 2 + 7) / 8
                                        : pick(1, int(h.width) / 2 + 3);
        h.bit = std::int32_t((h.byteperline * 8u) / h.width);
        h.height = pick(1, 120);
        // Zero planes and more than four are both drawn, so the kernel must ignore planes beyond
        // the fourth and treat absent ones as empty.
        h.color = pick(0, 6);
        h.xdpi = pick(1, 3) * 360;
        h.ydpi = pick(1, 3) * 360;
        // Sparse, dense and random content.
        const int density = pick(0, 2);
        std::vector<unsigned char> raster(std::size_t(h.height) * h.color * h.byteperline);
        // The three densities give rare single bits, all bits set with an occasional lowest bit
        // cleared, and uniformly random bytes.
        for (auto& b : raster)
            b = density == 0   ? (pick(0, 30) == 0 ? 1 << pick(0, 7) : 0)
                : density == 1 ? 0xFF ^ (pick(0, 9) == 0)
                               : pick(0, 255);

        // Half the trials use scales 0 to 12 and half use 13 to 90. Trials whose geometry Compute
        // refuses are skipped.
        const auto g = CPreviewGeometry::Compute(h, std::uint32_t(pick(0, 1) ? pick(0, 12) : pick(13, 90)));
        if (!g)
            continue;
        CPreviewKernel kernel(h, *g);
        std::vector<unsigned char> rgb(std::size_t(g->width) * 3);
        for (std::uint32_t y = 0; y < g->height; ++y) {
            // The mode changes from row to row, so one kernel must render any mode after any
            // other.
            const int mode = pick(0, 2);
            kernel.BeginRow();
            // Feed the row's lines in two uneven pieces, as blocks of the generator do.
            const std::uint64_t split = std::uint64_t(pick(0, int(g->rowsPerCell)));
            // chunk is the byte span of one output row's lines, and lineRecord that of one line
            // across all its planes.
            const unsigned char* row = raster.data() + y * g->chunk;
            kernel.AddLines(row, split);
            kernel.AddLines(row + split * g->lineRecord, g->rowsPerCell - split);
            ASSERT_TRUE(kernel.RenderRow(mode, rgb.data()));
            ASSERT_EQ(rgb, ReferenceRow(h, *g, raster, y, mode))
                << "trial " << trial << " row " << y << " width " << h.width << " bpl " << h.byteperline
                << " bit " << h.bit << " signature " << h.signature << " color " << h.color << " scale "
                << g->scale << " b " << g->rowsPerCell;
        }
    }
}

TEST(PreviewKernelTest, UnknownColorModeDrawsNothing) {
    RipHeader h;
    h.xdpi = h.ydpi = 360;
    h.width = 8;
    h.height = 1;
    h.byteperline = 1;
    h.color = 4;
    h.bit = 1;
    const auto g = CPreviewGeometry::Compute(h, 1);
    ASSERT_TRUE(g);
    CPreviewKernel kernel(h, *g);
    kernel.BeginRow();
    std::vector<unsigned char> rgb(8 * 3, 7);
    // Modes outside 0 to 2 return false and leave the output buffer untouched, still filled with
    // 7.
    for (int mode : {-1, 3, 99})
        EXPECT_FALSE(kernel.RenderRow(mode, rgb.data()));
    EXPECT_EQ(rgb, std::vector<unsigned char>(8 * 3, 7));
}

} // namespace
} // namespace inkora
