// Preview generation against `cat FILE > /dev/null` of the same print file, side by side.
//
//   preview_bench [FOLDER] [MiB]    (default: $TMPDIR or /tmp, 1024 MiB)
//
// Writes a 4-plane 720 x 720 dpi print file of at least MiB mebibytes, 1-bit and then 2-bit, into a
// temporary folder, times `cat` and the preview (scale fitted to a 1024 x 768 view) alternately, each
// three times, and prints the best times, their ratio and the preview's peak memory next to its chunk.
// The files are deleted at the end. Not a test: it prints figures and never fails on a time.
#include "document/PreviewGenerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace inkora;

namespace {

struct Measure {
    double seconds;
    long peakKiB;
};

// Runs work in a child process, so its peak memory is its own.
template <typename Work> Measure InChild(Work work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work());
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child failed\n");
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

RipHeader WriteFile(const std::string& path, bool twoBit, std::uint64_t minBytes) {
    RipHeader h;
    h.signature = twoBit ? RipHeader::kTwoBitSignature : 0;
    h.xdpi = h.ydpi = 720;
    h.width = twoBit ? 7200 : 14400; // 20 inches (1-bit) or 10 inches (2-bit) at 720 dpi
    h.byteperline = 1800;
    h.color = 4;
    h.bit = twoBit ? 2 : 1;
    const std::uint64_t lineRecord = 4ull * h.byteperline;
    h.height = static_cast<std::uint32_t>((minBytes + lineRecord - 1) / lineRecord);

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    unsigned char head[RipHeader::kSize];
    h.ToBytes(head);
    std::fwrite(head, 1, sizeof head, f);
    // Mixed coverage: xorshift words thinned out by masks that change along the file.
    std::vector<std::uint64_t> block(lineRecord * 64 / 8);
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t line = 0; line < h.height; line += 64) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            block[i] = (line / 4096) % 3 == 0 ? s : (line / 4096) % 3 == 1 ? (s & (s >> 3)) : 0;
        }
        const std::uint64_t lines = std::min<std::uint64_t>(64, h.height - line);
        std::fwrite(block.data(), 1, lines * lineRecord, f);
    }
    std::fclose(f);
    return *RipHeader::ReadFile(path, RipHeader::SizeWidth::Low32);
}

void Compare(const std::string& folder, bool twoBit, std::uint64_t bytes) {
    const std::string path = folder + (twoBit ? "/bench-2bit.prn" : "/bench-1bit.prn");
    const RipHeader header = WriteFile(path, twoBit, bytes);
    const std::uint32_t scale = *CPreviewGeometry::ComputePreviewScale(header, 1024, 768);
    const CPreviewGeometry geometry = *CPreviewGeometry::Compute(header, scale);
    const std::string ini = folder + "/bench-Inkora.ini";

    const std::string cat = "cat '" + path + "' > /dev/null";
    Measure bestCat{1e9, 0}, bestPreview{1e9, 0};
    InChild([&] { return std::system(cat.c_str()); }); // warm the page cache for both alike
    for (int round = 0; round < 3; ++round) {
        const Measure c = InChild([&] { return std::system(cat.c_str()); });
        const Measure p = InChild([&] {
            const auto r = CPreviewGenerator(ini).GeneratePreview(header, path, scale);
            return r.outcome == CPreviewGenerator::Result::Outcome::Written ? 0 : 1;
        });
        bestCat.seconds = std::min(bestCat.seconds, c.seconds);
        bestPreview.seconds = std::min(bestPreview.seconds, p.seconds);
        bestPreview.peakKiB = std::max(bestPreview.peakKiB, p.peakKiB);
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
