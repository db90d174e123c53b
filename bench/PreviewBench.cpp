// Preview generation against `cat FILE > /dev/null` of the same print file, side by side.
//
//   preview_bench [FOLDER] [MiB]    (default: $TMPDIR or /tmp, 1024 MiB)
//
// Writes a 4-plane 720 x 720 dpi print file of at least MiB mebibytes, 1-bit and then 2-bit, into a
// temporary folder, times `cat` and the preview (scale fitted to a 1024 x 768 view) alternately, each
// three times, and prints the best times, their ratio and the preview's peak memory next to its chunk.
// The files are deleted at the end. Not a test: it prints figures and never fails on a time.
#include "BenchSupport.h"
#include "document/PreviewGenerator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace inkora;

namespace {

// Full ink, sparse ink, none.
std::uint64_t Coverage(int band, std::uint64_t random) {
    return band == 0 ? random : band == 1 ? (random & (random >> 3)) : 0;
}

RipHeader WriteFile(const std::string& path, bool twoBit, std::uint64_t minBytes) {
    RipHeader h;
    h.signature = twoBit ? RipHeader::kTwoBitSignature : 0;
    h.xdpi = h.ydpi = 720;
    h.width = twoBit ? 7200 : 14400; // 20 inches (1-bit) or 10 inches (2-bit) at 720 dpi
    h.byteperline = 1800;
    h.color = 4;
    h.bit = twoBit ? 2 : 1;
    h.height = bench::LinesFor(minBytes, 4ull * h.byteperline);
    bench::WritePrintFile(path, h, &Coverage);
    return *RipHeader::ReadFile(path, RipHeader::SizeWidth::Low32);
}

void Compare(const std::string& folder, bool twoBit, std::uint64_t bytes) {
    const std::string path = folder + (twoBit ? "/bench-2bit.prn" : "/bench-1bit.prn");
    const RipHeader header = WriteFile(path, twoBit, bytes);
    const std::uint32_t scale = *CPreviewGeometry::ComputePreviewScale(header, 1024, 768);
    const CPreviewGeometry geometry = *CPreviewGeometry::Compute(header, scale);
    const std::string ini = folder + "/bench-Inkora.ini";

    const std::string cat = "cat '" + path + "' > /dev/null";
    bench::Measure bestCat, bestPreview;
    const auto runCat = [&] { return std::system(cat.c_str()); };
    bench::InChild("cat", runCat); // warm the page cache for both alike
    for (int round = 0; round < 3; ++round) {
        bestCat.seconds = std::min(bestCat.seconds, bench::InChild("cat", runCat).seconds);
        bestPreview.Keep(bench::InChild("preview", [&] {
            const auto r = CPreviewGenerator(ini).GeneratePreview(header, path, scale);
            return r.outcome == CPreviewGenerator::Result::Outcome::Written ? 0 : 1;
        }));
    }
    const double size = double(header.RasterDataSize() + RipHeader::kSize);
    std::printf("%s  %.0f MiB  %u x %u lines, preview %u x %u at scale %u (b = %llu), chunk %.1f MiB\n",
                twoBit ? "2-bit" : "1-bit", size / (1 << 20), header.width, header.height, geometry.width,
                geometry.height, scale, static_cast<unsigned long long>(geometry.rowsPerCell),
                double(geometry.chunk) / (1 << 20));
    std::printf("  cat > /dev/null  %.3f s  (%.2f GiB/s)\n", bestCat.seconds,
                size / bestCat.seconds / (1 << 30));
    std::printf("  preview          %.3f s  (%.2f GiB/s)  ratio %.2f  peak memory %.1f MiB\n",
                bestPreview.seconds, size / bestPreview.seconds / (1 << 30),
                bestPreview.seconds / bestCat.seconds, bestPreview.peakKiB / 1024.0);
    std::remove(path.c_str());
    std::remove((path + ".bmp").c_str());
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = argc > 1 ? argv[1] : (tmp ? tmp : "/tmp");
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    std::string folder = base + "/inkora-preview-bench-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror(folder.c_str());
        return 1;
    }
    Compare(folder, false, mib << 20);
    Compare(folder, true, mib << 20);
    ::rmdir(folder.c_str());
    return 0;
}
