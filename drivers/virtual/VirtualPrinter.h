#pragma once

#include "VirtualPrinterSettings.h"
#include "engine/RipHeader.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace inkora {

class CPngRowWriter;

// The virtual printer behind the driver entry points: each job it receives becomes a PNG image (the
// composite colour of planes 0 to 3 on white, at full or reduced resolution) and a text log of the calls
// in the output folder. Lines are streamed into the image as they arrive, so memory stays at one row.
// Called from the printing thread; the print control bar's corrections may come from another thread, so
// every member takes the lock.
class CVirtualPrinter {
public:
    static CVirtualPrinter& Instance();

    int InitPrinter(int arg);
    int StartPrint(const unsigned char* header, int arg);
    int WriteRipData(const unsigned char* line, int length);
    int SkipLines(int count);
    int Pause();
    int Resume();
    int Abort();
    int EndRipData();
    int ChangeFeedingData(int correction);
    int GetCurrentPass();
    int ChangeBidData(int correction);
    int GetCurrentInkmode();

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void EmitLine(const unsigned char* line);
    void Pace();
    void Finish();

    std::mutex m_mutex;
    VirtualPrinterSettings m_settings;
    RipHeader m_header;
    std::unique_ptr<FILE, int (*)(FILE*)> m_log{nullptr, &std::fclose};
    std::unique_ptr<CPngRowWriter> m_image;
    std::string m_imagePath;
    std::vector<unsigned char> m_row;
    std::vector<unsigned char> m_white; // one white row of the image, written for blank lines
    std::uint64_t m_linesDone = 0;
    std::uint32_t m_rowsWritten = 0;
    std::chrono::steady_clock::time_point m_started;
};

} // namespace inkora
