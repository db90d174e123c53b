// The virtual printer's driver library, copied into a temporary work folder and loaded through the
// engine's driver binding: the image it writes (read back with libpng), its call log, reduced resolution,
// corrections, the pass count, and a tiled job printed through the job processor.
#include "engine/DriverLibrary.h"
#include "engine/InkPlanes.h"
#include "engine/JobProcessor.h"
#include "engine/PrintJob.h"
#include "engine/PrinterState.h"
#include "engine/RipHeader.h"
#include "shell/IniFile.h"
#include "support/PngImage.h"
#include "support/TempDir.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace inkora {
namespace {

namespace fs = std::filesystem;
using test::PngImage;
using Rgb = PngImage::Rgb;

constexpr Rgb kWhite{255, 255, 255}, kCyan{0, 255, 255}, kMagenta{255, 0, 255}, kYellow{255, 255, 0},
    kBlack{0, 0, 0};

class VirtualPrinterTest : public ::testing::Test {
protected:
    void SetUp() override { fs::copy_file(INKORA_VIRTUAL_PRINTER, work / "VirtualPrinter.so"); }

    void Set(const char* section, const char* key, int value) {
        CIniFile::WriteInt(work / "Inkora.ini", section, key, value);
    }
    std::unique_ptr<CDriverLibrary> Load() {
        auto driver = std::make_unique<CDriverLibrary>(work / "VirtualPrinter.so");
        EXPECT_TRUE(driver->IsLoaded()) << driver->Error();
        return driver;
    }
    // Starts a job of the given geometry; the header is what the job processor would hand over.
    static void Start(const CDriverLibrary& driver, std::uint32_t width, std::uint32_t height, int planes,
                      int bits) {
        RipHeader h;
        h.signature = bits == 2 ? RipHeader::kTwoBitSignature : 0;
        h.xdpi = h.ydpi = 360;
        h.byteperline = (width * bits + 7) / 8;
        h.height = height;
        h.width = width;
        h.color = planes;
        h.bit = bits;
        ASSERT_EQ(driver.InitPrinter(1), 1);
        ASSERT_EQ(driver.StartPrint(h, 0), 1);
    }
    // The one job's log lines and image in the output folder.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        for (const auto& entry : fs::directory_iterator(work / "Output"))
            if (entry.path().extension() == ".log") {
                std::istringstream in(test::ReadFile(entry.path()));
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
            }
        return lines;
    }
    std::optional<PngImage> Image() const {
        for (const auto& entry : fs::directory_iterator(work / "Output"))
            if (entry.path().extension() == ".png")
                return PngImage::Load(entry.path());
        return std::nullopt;
    }

    test::TempDir work;
};

struct PlaneOrderCase {
    int ripColor;
    Rgb plane[4]; // the colour of each plane printed alone
};

class VirtualPrinterPlaneOrderTest : public VirtualPrinterTest,
                                     public ::testing::WithParamInterface<PlaneOrderCase> {};

TEST_P(VirtualPrinterPlaneOrderTest, WritesTheJobAsAnImageInTheWorkFoldersPlaneOrder) {
    const PlaneOrderCase& c = GetParam();
    Set("setting", "RIPCOLOR", c.ripColor);
    auto driver = Load();
    ASSERT_TRUE(driver->IsLoaded());
    Start(*driver, 16, 5, 4, 1);
    // Line y > 0 inks plane y - 1 in its left half; line 1 is skipped.
    auto line = [](int plane) {
        std::vector<unsigned char> record(4 * 2, 0);
        record[plane * 2] = 0xFF;
        return record;
    };
    EXPECT_EQ(driver->WriteRipData(line(0).data(), 8), 8);
    driver->SkipLines(1);
    for (int plane = 1; plane < 4; ++plane)
        EXPECT_EQ(driver->WriteRipData(line(plane).data(), 8), 8);
    driver->EndRipData();

    const auto image = Image();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Width(), 16u);
    ASSERT_EQ(image->Height(), 5u);
    const std::uint32_t rowOfPlane[4] = {0, 2, 3, 4};
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(image->Pixel(0, rowOfPlane[plane]), c.plane[plane]) << "plane " << plane;
        EXPECT_EQ(image->Pixel(7, rowOfPlane[plane]), c.plane[plane]) << "plane " << plane;
        EXPECT_EQ(image->Pixel(8, rowOfPlane[plane]), kWhite) << "plane " << plane;
    }
    EXPECT_EQ(image->Pixel(3, 1), kWhite);

    const auto log = Log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "InitPrinter 1");
    EXPECT_EQ(log[1],
              "StartPrint signature=0 xdpi=360 ydpi=360 byteperline=2 height=5 width=16 color=4 bit=1 "
              "arg=0");
    EXPECT_NE(std::find(log.begin(), log.end(), "SkipLines 1 at line 1"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "EndRipData after 5 lines"), log.end());
    EXPECT_EQ(log.back().substr(0, 6), "image ");
    const bool named = InkPlanes::ForRipColor(c.ripColor).has_value();
    EXPECT_EQ(log[2].find("names no plane order") != std::string::npos, !named) << log[2];
}

INSTANTIATE_TEST_SUITE_P(RipColor, VirtualPrinterPlaneOrderTest,
                         ::testing::Values(PlaneOrderCase{0, {kYellow, kMagenta, kCyan, kBlack}},
                                           PlaneOrderCase{1, {kBlack, kCyan, kMagenta, kYellow}},
                                           PlaneOrderCase{2, {kCyan, kMagenta, kYellow, kBlack}},
                                           // An order it does not know draws as the default one.
                                           PlaneOrderCase{7, {kBlack, kCyan, kMagenta, kYellow}}));

TEST_F(VirtualPrinterTest, AReducedImageKeepsEveryScaleThPixelAndLine) {
    Set("VirtualPrinter", "Scale", 4);
    auto driver = Load();
    ASSERT_TRUE(driver->IsLoaded());
    // 2-bit pixels, 8 planes, 37 x 10: the image is 10 x 3 (pixels and lines 0, 4, 8, ...).
    Start(*driver, 37, 10, 8, 2);
    const std::size_t bytes = 10; // per plane
    std::vector<unsigned char> record(8 * bytes, 0);
    record[1] = 0x02;         // plane 0 (black), pixel 4, drop size 2: kept
    record[bytes + 1] = 0x04; // plane 1 (cyan), pixel 5: between kept pixels
    record[7 * bytes] = 0x03; // plane 7, pixel 0: beyond the CMYK planes, not drawn
    for (int y = 0; y < 10; ++y)
        ASSERT_EQ(driver->WriteRipData(record.data(), int(record.size())), int(record.size()));
    driver->EndRipData();

    const auto image = Image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 10u);
    EXPECT_EQ(image->Height(), 3u);
    for (std::uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(image->Pixel(1, y), kBlack) << y;
        EXPECT_EQ(image->Pixel(0, y), kWhite) << y;
        EXPECT_EQ(image->Pixel(2, y), kWhite) << y;
    }
}

// Blank lines come as skips of any length; the image keeps every scale-th of them, white, and nothing past
// its last row, so a skip of two billion lines ends at once.
TEST_F(VirtualPrinterTest, SkippedLinesAreWhiteRowsAtTheirPlace) {
    Set("VirtualPrinter", "Scale", 2);
    auto driver = Load();
    ASSERT_TRUE(driver->IsLoaded());
    Start(*driver, 8, 10, 1, 1); // an image of 4 x 5
    const unsigned char ink = 0xFF;
    driver->WriteRipData(&ink, 1); // line 0: row 0
    driver->SkipLines(3);          // lines 1 to 3: row 1 (line 2)
    driver->WriteRipData(&ink, 1); // line 4: row 2
    driver->SkipLines(INT_MAX);    // rows 3 and 4, the rest beyond the image
    driver->EndRipData();

    const auto image = Image();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Height(), 5u);
    const Rgb rows[] = {kBlack, kWhite, kBlack, kWhite, kWhite};
    for (std::uint32_t y = 0; y < 5; ++y)
        EXPECT_EQ(image->Pixel(0, y), rows[y]) << y;
    const auto log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "SkipLines 3 at line 1"), log.end());
    EXPECT_EQ(log.at(log.size() - 2), "EndRipData after 2147483652 lines");
}

// A header can promise an image of any size; one above MaxMegapixels (after Scale) is refused at
// StartPrint with a line in the log, before anything is written.
TEST_F(VirtualPrinterTest, RefusesAnImageAboveMaxMegapixels) {
    struct Case {
        std::uint32_t width, height;
        int scale, maxMegapixels;
        bool accepted;
    };
    const Case cases[] = {
        {1'000'000, 5'000, 1, 400, false}, // 5000 megapixels with no data behind them
        {2'000, 1'000, 1, 1, false},       {2'000, 500, 1, 1, true},   // exactly 1 megapixel
        {2'000, 1'000, 2, 1, true},        {2'000, 1'000, 1, 0, true}, // 0: no limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " scale " +
                     std::to_string(c.scale) + " max " + std::to_string(c.maxMegapixels));
        fs::remove_all(work / "Output");
        Set("VirtualPrinter", "Scale", c.scale);
        Set("VirtualPrinter", "MaxMegapixels", c.maxMegapixels);
        auto driver = Load();
        RipHeader h;
        h.xdpi = h.ydpi = 360;
        h.width = c.width;
        h.height = c.height;
        h.byteperline = (c.width + 7) / 8;
        h.color = 1;
        h.bit = 1;
        ASSERT_EQ(driver->InitPrinter(1), 1);
        EXPECT_EQ(driver->StartPrint(h, 0), c.accepted ? 1 : 0);
        const auto log = Log();
        const bool refusedInLog = std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.starts_with("StartPrint refused: an image of ");
        });
        EXPECT_EQ(refusedInLog, !c.accepted);
        if (c.accepted)
            driver->EndRipData();
        EXPECT_EQ(Image().has_value(), c.accepted) << "a refused job writes no image";
    }
}

TEST_F(VirtualPrinterTest, LogsCorrectionsAndReportsTheConfiguredPassCount) {
    Set("VirtualPrinter", "PassCount", 8);
    auto driver = Load();
    ASSERT_TRUE(driver->IsLoaded());
    const auto feed = reinterpret_cast<ChangeFeedingDataFn>(driver->Symbol("ChangeFeedingData"));
    const auto bid = reinterpret_cast<ChangeBidDataFn>(driver->Symbol("ChangeBidData"));
    const auto pass = reinterpret_cast<GetCurrentPassFn>(driver->Symbol("GetCurrentPass"));
    ASSERT_TRUE(feed && bid && pass && driver->Symbol("GetCurrentInkmode"));
    Start(*driver, 8, 5, 1, 1);
    const unsigned char ink = 1;
    std::vector<int> passes{pass()};
    for (int i = 0; i < 4; ++i) {
        driver->WriteRipData(&ink, 1);
        passes.push_back(pass());
    }
    EXPECT_EQ(passes, (std::vector<int>(5, 8))); // the print mode, whatever line the head is on
    // The print control bar sends the edit's value: two "+" clicks send 1, then 2 (not a step of 1).
    feed(1);
    feed(2);
    bid(-1);
    driver->EndRipData();

    const auto log = Log();
    std::vector<std::string> corrections;
    std::copy_if(log.begin(), log.end(), std::back_inserter(corrections),
                 [](const std::string& line) { return line.rfind("Change", 0) == 0; });
    EXPECT_EQ(corrections,
              (std::vector<std::string>{"ChangeFeedingData 1", "ChangeFeedingData 2", "ChangeBidData -1"}));
    EXPECT_NE(std::find(log.begin(), log.end(), "GetCurrentPass 8"), log.end());
}

TEST_F(VirtualPrinterTest, ATiledJobWithAnXGapPrintsEveryCopyWhole) {
    // 16 pixels of solid ink in plane 0, two lines, printed twice side by side with 20 blank bytes after
    // each copy: lines of 2 x (2 + 20) bytes, 352 pixels, the copies at pixels 0-15 and 176-191.
    const std::string ink(2, '\xFF'), blank(6, '\0');
    RipHeader h;
    h.xdpi = h.ydpi = 360;
    h.byteperline = 2;
    h.height = 2;
    h.width = 16;
    std::string file(RipHeader::kSize, '\0');
    h.ToBytes(reinterpret_cast<unsigned char*>(file.data()));
    file += ink + blank + ink + blank;
    test::WriteFile(work / "tiled.prn", file);

    CPrinterState state;
    CJobProcessor processor(work / "VirtualPrinter.so", work / "tyconfig.ini", nullptr, state, nullptr, {},
                            {});
    const auto job = std::make_shared<CPrintJob>(work / "tiled.prn", 1);
    ASSERT_EQ(processor.Process(job, 2, 20, 1, 0), CJobProcessor::Outcome::Finished);

    const auto image = Image();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Width(), 352u);
    for (const std::uint32_t x : {0u, 15u, 176u, 191u})
        EXPECT_NE(image->Pixel(x, 1), kWhite) << x;
    for (const std::uint32_t x : {16u, 175u, 192u, 351u})
        EXPECT_EQ(image->Pixel(x, 1), kWhite) << x;
}

TEST_F(VirtualPrinterTest, RefusesALineOfTheWrongLengthAndAJobItCannotDeliver) {
    auto driver = Load();
    ASSERT_TRUE(driver->IsLoaded());
    Start(*driver, 16, 2, 4, 1);
    const std::vector<unsigned char> shortLine(7, 0xFF);
    EXPECT_LT(driver->WriteRipData(shortLine.data(), 7), 0);
    driver->EndRipData();
    const auto log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "WriteRipData 7: expected 8 bytes"), log.end());

    // A job that was not initialised has nowhere to go; the last job's image stays as it was.
    std::string image;
    for (const auto& entry : fs::directory_iterator(work / "Output"))
        if (entry.path().extension() == ".png")
            image = entry.path();
    const std::string before = test::ReadFile(image);
    RipHeader h;
    h.width = 8;
    h.height = 1;
    EXPECT_EQ(driver->StartPrint(h, 0), 0);
    driver->EndRipData();
    EXPECT_EQ(test::ReadFile(image), before);

    // An output folder that cannot be made (a file is in its way): the printer refuses the next job.
    test::WriteFile(work / "Blocked", "");
    CIniFile::WriteString(work / "Inkora.ini", "VirtualPrinter", "OutputFolder", "Blocked/Output");
    EXPECT_EQ(driver->InitPrinter(1), 0);
}

} // namespace
} // namespace inkora
