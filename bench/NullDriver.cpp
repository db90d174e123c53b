// A printer driver (and cutter) whose entry points do nothing, so benchmarks measure Inkora, not a printer.
// It notes the monotonic time of the first WriteRipData after each StartPrint; a benchmark that loads the
// same path shares this instance and reads it with NullDriverFirstWriteNs.
#define INKORA_DRIVER_EXPORTS
#include "engine/DriverApi.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<long long> g_firstWriteNs{0};
std::atomic<bool> g_written{false};

long long NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}
} // namespace

extern "C" {
INKORA_DRIVER_ENTRY int InitPrinter(int) {
    return 1;
}
INKORA_DRIVER_ENTRY int StartPrint(const void*, int) {
    g_written.store(false);
    return 1;
}
INKORA_DRIVER_ENTRY int WriteRipData(const unsigned char*, int length) {
    if (!g_written.exchange(true))
        g_firstWriteNs.store(NowNs());
    return length;
}
INKORA_DRIVER_ENTRY int SkipLines(int) {
    return 1;
}
INKORA_DRIVER_ENTRY int PausePrint(void) {
    return 1;
}
INKORA_DRIVER_ENTRY int ResumePrint(void) {
    return 1;
}
INKORA_DRIVER_ENTRY int AbortPrint(void) {
    return 1;
}
INKORA_DRIVER_ENTRY int EndRipData(void) {
    return 1;
}
INKORA_DRIVER_ENTRY int WritePrnData(const unsigned char*, int) {
    return 1;
}
__attribute__((visibility("default"))) long long NullDriverFirstWriteNs(void) {
    return g_firstWriteNs.load();
}
}
