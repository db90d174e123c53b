/*
 * Tests RipHeader: its byte layout, how CompleteFromFile derives the plane count and bit depth
 * from a file's size or refuses the header with a named PrintFileFault, how CompleteFromNetwork
 * trims the colour, and how ReadFile reports faults for files it cannot use. Each test builds a
 * header through Header, calls one completion method and checks the fields it rewrites.
 */
#include "engine/RipHeader.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

// Sets fpaperwidth and color to nonzero values, so a test can see when a completion method
// overwrites them or leaves a refused header untouched.
RipHeader Header(std::uint32_t byteperline, std::uint32_t height, std::uint32_t width) {
    RipHeader h;
    h.byteperline = byteperline;
    h.height = height;
    h.width = width;
    h.fpaperwidth = 1234;
    h.color = 77;
    h.xdpi = 720;
    h.ydpi = 360;
    return h;
}

TEST(RipHeaderTest, BytesRoundTripAsLittleEndianWords) {
    RipHeader h = Header(0x01020304, 5, 6);
    h.signature = RipHeader::kTwoBitSignature;
    h.reserved[2] = -1;
    unsigned char bytes[RipHeader::kSize];
    h.ToBytes(bytes);
    // byteperline 0x01020304 sits at bytes 12 to 15, lowest byte first, and reserved[2] = -1 fills
    // the last header byte, 47, with 0xFF.
    EXPECT_EQ(bytes[12], 0x04);
    EXPECT_EQ(bytes[15], 0x01);
    EXPECT_EQ(bytes[0], 0x55);
    EXPECT_EQ(bytes[47], 0xFF);
    const RipHeader back = RipHeader::FromBytes(bytes);
    EXPECT_EQ(back.byteperline, h.byteperline);
    EXPECT_EQ(back.reserved[2], -1);
    EXPECT_TRUE(back.IsTwoBit());
}

struct FileCase {
    std::uint32_t byteperline, height, width;
    std::uint64_t size;
    int color, bit;
};

class RipHeaderFileTest : public testing::TestWithParam<FileCase> {};

// The expected color is the whole number of plane sets after the 48-byte header, (size - 48) /
// (byteperline * height): (2048 - 48) / (10 * 100) = 2. The expected bit is byteperline * 8 /
// width, rounded down: 10 * 8 / 79 = 1.
TEST_P(RipHeaderFileTest, CompletesColorAndBitFromTheSize) {
    const auto& c = GetParam();
    RipHeader h = Header(c.byteperline, c.height, c.width);
    ASSERT_EQ(h.CompleteFromFile(c.size), PrintFileFault::None);
    EXPECT_EQ(h.color, c.color);
    EXPECT_EQ(h.bit, c.bit);
    // Every case expects fpaperwidth cleared to 0.
    EXPECT_EQ(h.fpaperwidth, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RipHeaderFileTest,
                         testing::Values(FileCase{10, 100, 80, 48 + 2000, 2, 1},     // stored color ignored
                                         FileCase{10, 100, 80, 48 + 2000 + 7, 2, 1}, // trailing bytes ignored
                                         FileCase{20, 100, 80, 48 + 2000, 1, 2},
                                         FileCase{10, 100, 79, 48 + 2000, 2, 1}, // fraction discarded
                                         FileCase{10, 100, 80, 48 + 999, 0, 1},  // shorter than one plane set
                                         FileCase{10, 100, 80, 48, 0, 1}));

TEST(RipHeaderTest, NetworkHeaderKeepsTheLowByteOfColor) {
    RipHeader h = Header(10, 1, 80);
    h.color = 0x104;
    // The network path takes no size: it keeps color & 0xFF, so 0x104 becomes 4.
    ASSERT_TRUE(h.CompleteFromNetwork());
    EXPECT_EQ(h.color, 4);
    EXPECT_EQ(h.fpaperwidth, 0);
}

RipHeader WithResolution(RipHeader h, std::int32_t xdpi, std::int32_t ydpi) {
    h.xdpi = xdpi;
    h.ydpi = ydpi;
    return h;
}

TEST(RipHeaderTest, NotAPrintFileSaysWhyWithoutDividing) {
    struct Case {
        RipHeader header;
        std::uint64_t size;
        PrintFileFault fault;
    };
    // Each refused case must name its fault before any division by a zero field; the line-record
    // cap accepts a record of exactly kMaxLineRecordBytes.
    const Case cases[] = {
        {Header(10, 100, 80), 47, PrintFileFault::ShorterThanHeader},
        {Header(10, 100, 0), 10'000, PrintFileFault::NoWidth},
        {Header(10, 0, 80), 10'000, PrintFileFault::NoHeight},
        {Header(0, 100, 80), 10'000, PrintFileFault::NoBytesPerLine},
        {WithResolution(Header(10, 100, 80), 0, 360), 10'000, PrintFileFault::NoXResolution},
        {WithResolution(Header(10, 100, 80), 720, 0), 10'000, PrintFileFault::NoYResolution},
        // A sparse gigabyte behind a one-byte line "holds" 2^30 planes: one line record above the cap.
        {Header(1, 1, 8), 48 + (1ull << 30), PrintFileFault::LineRecordTooLarge},
        {Header(1, 1, 8), 48 + RipHeader::kMaxLineRecordBytes, PrintFileFault::None},
        // 0x10000 x 0x10000 wraps to 0 in 32 bits; in 64 bits a megabyte holds no plane set at all.
        {Header(0x10000, 0x10000, 8), 1 << 20, PrintFileFault::None},
    };
    for (const auto& c : cases) {
        RipHeader h = c.header;
        EXPECT_EQ(h.CompleteFromFile(c.size), c.fault) << c.size;
        if (c.fault != PrintFileFault::None) {
            EXPECT_EQ(h.color, 77) << "a refused header stays as read";
        }
    }
    // In 64 bits the plane set is 2^32 bytes, far more than the megabyte after the header, so
    // color is 0.
    RipHeader wraps = Header(0x10000, 0x10000, 8);
    ASSERT_EQ(wraps.CompleteFromFile(1 << 20), PrintFileFault::None);
    EXPECT_EQ(wraps.color, 0);
    // A 32-bit product of 0x80000001 x 2 wraps to 2 and would find 256 planes in 560 bytes.
    RipHeader tall = Header(2, 0x80000001u, 16);
    ASSERT_EQ(tall.CompleteFromFile(560), PrintFileFault::None);
    EXPECT_EQ(tall.color, 0);
    // A zero width is refused on the network path too.
    EXPECT_FALSE(Header(10, 1, 0).CompleteFromNetwork());
}

// ReadFile sets the fault on each refusal shown: a 47-byte file is one byte short of the header,
// while a missing path and a directory are both Unreadable.
TEST(RipHeaderTest, ReadFileReportsTheFault) {
    test::TempDir dir;
    test::WriteFile(dir / "short.prn", std::string(47, '\x01'));
    PrintFileFault fault = PrintFileFault::None;
    EXPECT_FALSE(RipHeader::ReadFile(dir / "short.prn", RipHeader::SizeWidth::Full, &fault));
    EXPECT_EQ(fault, PrintFileFault::ShorterThanHeader);
    EXPECT_FALSE(RipHeader::ReadFile(dir / "missing.prn", RipHeader::SizeWidth::Full, &fault));
    EXPECT_EQ(fault, PrintFileFault::Unreadable);
    EXPECT_FALSE(RipHeader::ReadFile(dir.Path(), RipHeader::SizeWidth::Full, &fault));
    EXPECT_EQ(fault, PrintFileFault::Unreadable);
}

} // namespace
} // namespace inkora
