// inkora-samplegen: writes print files of test charts for trying the program without a raster image
// processor. Exit 0 when the file is written, 1 with a reason on standard error otherwise.
#include "PrintFileWriter.h"
#include "SampleOptions.h"
#include "TestChart.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace inkora::samplegen;
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(CSampleOptions::Usage().c_str(), stdout);
            return 0;
        }
    const auto options = CSampleOptions::Parse(args, error);
    if (!options) {
        std::fprintf(stderr, "inkora-samplegen: %s\n%s", error.c_str(), CSampleOptions::Usage().c_str());
        return 1;
    }
    const auto chart = CTestChart::Create(*options);
    const auto header = CPrintFileWriter::HeaderFor(*chart, options->xdpi, options->ydpi);
    // Large charts take a while: a terminal sees the percentage.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    int shown = -1;
    const auto progress = [&](std::uint32_t done, std::uint32_t height) {
        const int percent = int(std::uint64_t(done) * 100 / height);
        if (terminal && percent != shown) {
            std::fprintf(stderr, "\r%s: %3d%%", options->output.c_str(), percent);
            shown = percent;
        }
    };
    const bool written = CPrintFileWriter::Write(*chart, header, options->output, error, progress);
    if (shown >= 0)
        std::fputc('\n', stderr);
    if (!written) {
        std::fprintf(stderr, "inkora-samplegen: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %u x %u pixels, %d-bit, %d planes, %llu bytes\n", options->output.c_str(), header.width,
                header.height, header.bit, header.color,
                static_cast<unsigned long long>(inkora::RipHeader::kSize + header.RasterDataSize()));
    return 0;
}
