// Preview generation against `cat FILE` of the same print file, side by side.
//
//   preview_bench [FOLDER] [MiB]    (default: $TMPDIR or /tmp, 1024 MiB)
//
// For each of eight 4-plane 720 x 720 dpi print files of at least MiB mebibytes (1-bit and 2-bit, banded
// and random ink, wide lines of 16000 bytes a plane and narrow ones of 1800), written in turn into a
// temporary folder: one `cat` warms the page cache, then `cat` and the preview (scale fitted to a 1024 x
// 768 view) run in turn, ten rounds, each in a process of its own. One Markdown table row a file gives the
// median and the spread of each, the ratio of the medians, the slowest run over the fastest of each (the
// machine's own run-to-run noise shows in cat's), the preview's median processor time (user + system) over
// that of `cat`, and its peak memory. Run it under `taskset -c 0` for one processor. The files are deleted at
// the end. Not a test: it prints figures and never fails on a time.
#include "BenchSupport.h"
#include "document/PreviewGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace inkora;

namespace {

// The helper mode: one preview of FILE at SCALE with the settings file INI.
int PreviewOnce(const std::string& path, std::uint32_t scale, const std::string& ini) {
    const auto header = RipHeader::ReadFile(path, RipHeader::SizeWidth::Low32);
    if (!header)
        return 1;
    const auto r = CPreviewGenerator(ini).GeneratePreview(*header, path, scale);
    return r.outcome == CPreviewGenerator::Result::Outcome::Written ? 0 : 1;
}

void Compare(const std::string& folder, bool twoBit, std::uint32_t bytesPerLine, bench::Ink ink,
             std::uint64_t bytes) {
    const std::string path = folder + "/bench.prn";
    RipHeader h;
    h.signature = twoBit ? RipHeader::kTwoBitSignature : 0;
    h.xdpi = h.ydpi = 720;
    h.bit = twoBit ? 2 : 1;
    h.byteperline = bytesPerLine;
    h.width = bytesPerLine * 8 / h.bit;
    h.color = 4;
    bench::WritePrintFile(path, h, bytes, ink);
    const RipHeader header = *RipHeader::ReadFile(path, RipHeader::SizeWidth::Low32);
    const std::uint32_t scale = *CPreviewGeometry::ComputePreviewScale(header, 1024, 768);
    const CPreviewGeometry geometry = *CPreviewGeometry::Compute(header, scale);
    const std::string ini = folder + "/bench-Inkora.ini";

    const std::vector<std::string> cat = {"cat", path};
    const std::vector<std::string> preview = {"/proc/self/exe", "--preview-once", path, std::to_string(scale),
                                              ini};
    bench::RunProgram(cat); // warms the page cache for both alike
    bench::Series cats, previews;
    for (int round = 0; round < bench::kRounds; ++round) {
        cats.Add(bench::RunProgram(cat));
        previews.Add(bench::RunProgram(preview));
    }
    const double size = double(header.RasterDataSize() + RipHeader::kSize);
    std::printf("| %d-bit, %s, %u B/plane line, %.0f MiB, %u lines, %u x %u at scale %u | %s | %s | %.2f | "
                "%.2f | %.2f | %.2f | %.1f MiB |\n",
                twoBit ? 2 : 1, bench::InkName(ink), bytesPerLine, size / (1 << 20), header.height,
                geometry.width, geometry.height, scale, cats.Seconds().c_str(), previews.Seconds().c_str(),
                previews.Median() / cats.Median(), previews.Slowest() / previews.Fastest(),
                cats.Slowest() / cats.Fastest(), previews.MedianCpu() / cats.MedianCpu(),
                previews.PeakKiB() / 1024.0);
    std::fflush(stdout);
    std::remove(path.c_str());
    std::remove((path + ".bmp").c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--preview-once") == 0)
        return PreviewOnce(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)), argv[4]);

    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    if (mib == 0) {
        std::fprintf(stderr, "usage: preview_bench [FOLDER] [MiB]\n");
        return 1;
    }
    const std::string folder = bench::MakeTempFolder(argc > 1 ? argv[1] : nullptr, "inkora-preview-bench");
    std::printf("warm page cache; cat and the preview in turn, %d rounds; median (fastest-slowest)\n\n",
                bench::kRounds);
    std::printf("| file | cat | preview | preview / cat (medians) | slowest / fastest preview | slowest / "
                "fastest cat | "
                "processor time / cat's (medians) | peak memory |\n|---|---|---|---|---|---|---|---|\n");
    for (const bool twoBit : {false, true})
        for (const bench::Ink ink : {bench::Ink::Banded, bench::Ink::Random})
            for (const std::uint32_t bytesPerLine : {16000u, 1800u})
                Compare(folder, twoBit, bytesPerLine, ink, mib << 20);
    ::rmdir(folder.c_str());
    return 0;
}
