// Hot folder latency: the time from a print file's rename into the hot folder to its first WriteRipData,
// over 20 drops with an idle queue and a driver that does nothing. Prints the median and the maximum.
#include "engine/LayoutSettings.h"
#include "engine/PrinterLock.h"
#include "engine/PrinterState.h"
#include "engine/RipHeader.h"
#include "engine/SharedLibrary.h"
#include "engine/VantorPrinter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace inkora;
namespace fs = std::filesystem;

namespace {

long long NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

void WritePrintFile(const std::string& path) {
    RipHeader h;
    h.byteperline = 256;
    h.height = 64;
    h.width = 2048;
    h.color = 1;
    h.xdpi = 720;
    h.ydpi = 720;
    unsigned char header[RipHeader::kSize];
    h.ToBytes(header);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    const std::string line(h.byteperline, '\x11');
    for (std::uint32_t i = 0; i < h.height; ++i)
        out << line;
}

} // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("inkora-hot-bench-" + std::to_string(::getpid()));
    const fs::path hot = root / "hot";
    fs::create_directories(hot);
    // Holding the driver loaded keeps one instance whose first-write time we can read between jobs.
    const CSharedLibrary driver(INKORA_NULL_DRIVER);
    const auto firstWriteNs = reinterpret_cast<long long (*)()>(driver.Symbol("NullDriverFirstWriteNs"));
    if (!firstWriteNs) {
        std::fprintf(stderr, "cannot load %s\n", INKORA_NULL_DRIVER);
        return 1;
    }
    CPrinterState state;
    CPrinterLock lock;
    CLayoutSettings layout;
    std::vector<double> latenciesMs;
    {
        CVantorPrinter printer({INKORA_NULL_DRIVER, "", (root / "tyconfig.ini").string(),
                                (root / "Inkora.ini").string(), hot.string()},
                               nullptr, state, nullptr, layout, lock, [] { return 1; });
        printer.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the first pass is done: idle queue
        for (int drop = 0; drop < 20; ++drop) {
            const std::string name = "drop" + std::to_string(drop) + ".prn";
            WritePrintFile((root / name).string());
            const long long dropped = NowNs();
            fs::rename(root / name, hot / name);
            while (firstWriteNs() < dropped) {
                // A file the controller will not print would otherwise keep the benchmark waiting for ever.
                if (NowNs() - dropped > 10'000'000'000LL) {
                    std::fprintf(stderr, "%s did not reach the driver within 10 s\n", name.c_str());
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            latenciesMs.push_back(double(firstWriteNs() - dropped) / 1e6);
            while (!fs::exists(hot / "Finished" / name))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Let the queue fall idle again, as a RIP's pauses between files would.
            std::this_thread::sleep_for(std::chrono::milliseconds(137));
        }
    }
    fs::remove_all(root);
    std::sort(latenciesMs.begin(), latenciesMs.end());
    const double median = (latenciesMs[9] + latenciesMs[10]) / 2;
    std::printf("hot folder latency over %zu drops: median %.1f ms, maximum %.1f ms\n", latenciesMs.size(),
                median, latenciesMs.back());
    return 0;
}
