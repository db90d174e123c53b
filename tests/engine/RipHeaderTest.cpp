#include "engine/RipHeader.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

RipHeader Header(std::uint32_t byteperline, std::uint32_t height, std::uint32_t width) {
    RipHeader h;
    h.byteperline = byteperline;
    h.height = height;
    h.width = width;
    h.fpaperwidth = 1234;
    h.color = 77;
    return h;
}

TEST(RipHeaderTest, BytesRoundTripAsLittleEndianWords) {
    RipHeader h = Header(0x01020304, 5, 6);
    h.signature = RipHeader::kTwoBitSignature;
    h.reserved[2] = -1;
    unsigned char bytes[RipHeader::kSize];
    h.ToBytes(bytes);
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

TEST_P(RipHeaderFileTest, CompletesColorAndBitFromTheSize) {
    const auto& c = GetParam();
    RipHeader h = Header(c.byteperline, c.height, c.width);
    ASSERT_TRUE(h.CompleteFromFile(c.size));
    EXPECT_EQ(h.color, c.color);
    EXPECT_EQ(h.bit, c.bit);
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
    ASSERT_TRUE(h.CompleteFromNetwork());
    EXPECT_EQ(h.color, 4);
    EXPECT_EQ(h.fpaperwidth, 0);
}

TEST(RipHeaderTest, HostileHeadersAreRejectedWithoutDividing) {
    EXPECT_FALSE(Header(10, 100, 0).CompleteFromFile(10'000));           // width 0
    EXPECT_FALSE(Header(0, 100, 80).CompleteFromFile(10'000));           // byteperline 0
    EXPECT_FALSE(Header(10, 0, 80).CompleteFromFile(10'000));            // height 0
    EXPECT_FALSE(Header(0x10000, 0x10000, 8).CompleteFromFile(1 << 20)); // product wraps to 0
    EXPECT_FALSE(Header(10, 100, 80).CompleteFromFile(47));              // shorter than the header
    EXPECT_FALSE(Header(10, 1, 0).CompleteFromNetwork());

    test::TempDir dir;
    test::WriteFile(dir / "short.prn", std::string(47, '\x01'));
    EXPECT_FALSE(RipHeader::ReadFile(dir / "short.prn"));
    EXPECT_FALSE(RipHeader::ReadFile(dir / "missing.prn"));
}

} // namespace
} // namespace inkora
