/*
 * Checks that CLineReader hands back each line of a print file after its header, raw as stored
 * and, through LayOut, spread out for the driver. FileBytes writes lines of known non-zero bytes
 * and Expected builds the laid-out form from the same geometry, so both views compare exactly. The
 * fixture owns the temp folder and the descriptor, closing an earlier one when a test opens again
 * and at teardown.
 */
#include "engine/LineReader.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace inkora {
namespace {

constexpr std::uint64_t kHead = 5; // bytes before the first line, as a header would be

// Distinct bytes for every line and plane, never zero, so a misplaced or missing byte shows.
std::string FileBytes(const CLineReader::Geometry& g, std::uint64_t lines) {
    std::string bytes(kHead, 'h');
    for (std::uint64_t l = 0; l < lines; ++l)
        for (std::uint64_t p = 0; p < g.planes; ++p)
            for (std::uint64_t i = 0; i < g.bytesPerLine; ++i)
                bytes += char(1 + (l * 31 + p * 7 + i) % 251);
    return bytes;
}

// What line l must look like: each plane's bytes repeated, zero gaps.
std::string Expected(const CLineReader::Geometry& g, const std::string& file, std::uint64_t l) {
    // Starts all zero; plane p fills PlaneSize bytes from p times PlaneSize, and its k-th copy
    // lands at k times stride, so where stride exceeds bytesPerLine the bytes between copies stay
    // zero. The file holds a line's planes one after another, hence the offset (l times planes
    // plus p) times bytesPerLine after the header.
    std::string line(g.LineSize(), '\0');
    for (std::uint64_t p = 0; p < g.planes; ++p)
        for (std::uint64_t k = 0; k < g.repeats; ++k)
            line.replace(p * g.PlaneSize() + k * g.stride, g.bytesPerLine,
                         file.substr(kHead + (l * g.planes + p) * g.bytesPerLine, g.bytesPerLine));
    return line;
}

class LineReaderTest : public testing::Test {
protected:
    int Open(const std::string& bytes) {
        // Closing the earlier descriptor first lets one test open several files, as the cut-short
        // test does in its loop.
        if (fd >= 0)
            ::close(fd);
        test::WriteFile(dir / "f.prn", bytes);
        fd = ::open((dir / "f.prn").c_str(), O_RDONLY);
        return fd;
    }
    void TearDown() override {
        if (fd >= 0)
            ::close(fd);
    }
    test::TempDir dir;
    int fd = -1;
};

struct GeometryCase {
    const char* name;
    CLineReader::Geometry geometry;
    std::uint64_t lines;
};

class LineReaderLayoutTest : public LineReaderTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(LineReaderLayoutTest, EveryLineArrivesAsInTheFileAndLaidOutForTheDriver) {
    const auto& [name, g, lines] = GetParam();
    const std::string file = FileBytes(g, lines);
    CLineReader reader(Open(file), kHead, g, lines);
    for (std::uint64_t l = 0; l < lines; ++l) {
        unsigned char* line = reader.Next();
        ASSERT_NE(line, nullptr) << "line " << l;
        ASSERT_EQ(std::string(reinterpret_cast<char*>(line), g.FileLineSize()),
                  file.substr(kHead + l * g.FileLineSize(), g.FileLineSize()))
            << "line " << l;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(reader.LayOut(line)), g.LineSize()),
                  Expected(g, file, l))
            << "line " << l;
        line[0] = 0; // the caller may change a line (the white-ink mode does); the next chunk is whole again
    }
    EXPECT_EQ(reader.Next(), nullptr);
}

// Several chunks of many lines, and chunks of one line.
INSTANTIATE_TEST_SUITE_P(Geometries, LineReaderLayoutTest,
                         testing::Values(GeometryCase{"AsInTheFile", {4, 3001, 3001, 1}, 300},
                                         GeometryCase{"Repeated", {2, 3000, 3000, 3}, 400},
                                         GeometryCase{"RepeatedWithGaps", {3, 1000, 1003, 6}, 170},
                                         GeometryCase{"LinesAboveAChunk", {8, 150000, 150002, 3}, 3},
                                         GeometryCase{"OneLine", {1, 5, 5, 1}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineReaderTest, FileCutShortEndsAfterItsLastWholeLine) {
    const CLineReader::Geometry g{2, 30000, 30002, 2};
    // Lines per read chunk; whole counts of 0, one short of a chunk, a full chunk and past two
    // chunks put the cut before, at and after chunk boundaries.
    const std::uint64_t perChunk = CLineReader::kChunkBytes / g.FileLineSize();
    for (const std::uint64_t whole : {std::uint64_t(0), perChunk - 1, perChunk, 2 * perChunk + 2}) {
        std::string file = FileBytes(g, 100);
        file.resize(kHead + whole * g.FileLineSize() + 4000); // and part of the next line
        CLineReader reader(Open(file), kHead, g, 100);
        for (std::uint64_t l = 0; l < whole; ++l) {
            unsigned char* line = reader.Next();
            ASSERT_NE(line, nullptr) << whole << " whole lines, line " << l;
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(reader.LayOut(line)), g.LineSize()),
                      Expected(g, file, l));
        }
        // The partial line after the last whole one never comes back, and asking again still gives
        // nullptr.
        EXPECT_EQ(reader.Next(), nullptr) << whole << " whole lines";
        EXPECT_EQ(reader.Next(), nullptr);
    }
}

TEST_F(LineReaderTest, LinesWithoutPlanesAreEmpty) {
    // No planes and a file of only the header: the four lines still come, so the count passed in,
    // not the file size, ends the reading.
    CLineReader reader(Open(std::string(kHead, 'h')), kHead, {0, 8, 8, 3}, 4);
    for (int l = 0; l < 4; ++l)
        EXPECT_NE(reader.Next(), nullptr);
    EXPECT_EQ(reader.Next(), nullptr);
}

} // namespace
} // namespace inkora
