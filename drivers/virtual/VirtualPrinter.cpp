#include "VirtualPrinter.h"

#include "PngRowWriter.h"
#include "shell/Trace.h"

#include <cstdarg>
#include <ctime>
#include <filesystem>
#include <thread>

namespace inkora {

namespace {

// Subtractive mix of cyan, magenta, yellow and black inks on white paper; ink[p] tells whether plane p of
// the job inks the pixel.
void Mix(const bool ink[4], const InkPlanes& planes, unsigned char* rgb) {
    const bool black = ink[planes.black];
    rgb[0] = (black || ink[planes.cyan]) ? 0 : 255;
    rgb[1] = (black || ink[planes.magenta]) ? 0 : 255;
    rgb[2] = (black || ink[planes.yellow]) ? 0 : 255;
}

std::uint32_t BitsPerPixel(const RipHeader& h) {
    return h.bit > 0 ? std::uint32_t(h.bit) : 1;
}

std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return text;
}

} // namespace

CVirtualPrinter& CVirtualPrinter::Instance() {
    static CVirtualPrinter printer;
    return printer;
}

void CVirtualPrinter::Log(const char* format, ...) {
    if (!m_log)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(m_log.get(), format, args);
    va_end(args);
    std::fputc('\n', m_log.get());
    std::fflush(m_log.get());
}

int CVirtualPrinter::InitPrinter(int arg) {
    std::lock_guard lock(m_mutex);
    Finish(); // a job left without EndRipData
    m_settings =
        VirtualPrinterSettings::ForLibraryOf(reinterpret_cast<const void*>(&CVirtualPrinter::Instance));
    std::error_code ec;
    std::filesystem::create_directories(m_settings.outputFolder, ec);
    // One base name per job; a second job within the same second gets a suffix.
    std::string base = m_settings.outputFolder + "job-" + Stamp();
    for (int n = 2; std::filesystem::exists(base + ".log"); ++n)
        base = m_settings.outputFolder + "job-" + Stamp() + "-" + std::to_string(n);
    m_imagePath = base + ".png";
    m_log.reset(std::fopen((base + ".log").c_str(), "w"));
    if (!m_log) {
        INKORA_TRACE("cannot write to %s", m_settings.outputFolder.c_str());
        return 0; // a printer that cannot deliver refuses the job
    }
    m_linesDone = 0;
    Log("InitPrinter %d", arg);
    return 1;
}

int CVirtualPrinter::StartPrint(const unsigned char* bytes, int arg) {
    std::lock_guard lock(m_mutex);
    // Without InitPrinter there is no job to print into: the image name would still be the last job's,
    // and its image would be overwritten.
    if (!m_log || !bytes)
        return 0;
    m_header = RipHeader::FromBytes(bytes);
    const RipHeader& h = m_header;
    Log("StartPrint signature=%d xdpi=%d ydpi=%d byteperline=%u height=%u width=%u color=%d bit=%d arg=%d",
        h.signature, h.xdpi, h.ydpi, h.byteperline, h.height, h.width, h.color, h.bit, arg);
    if (!InkPlanes::ForRipColor(m_settings.ripColor))
        Log("RIPCOLOR %d names no plane order: planes 0 to 3 are drawn as K C M Y", m_settings.ripColor);
    const std::uint32_t scale = std::uint32_t(m_settings.scale);
    // The lines that arrive decide the image's width, not the header's width: a job tiled with gaps sends
    // longer lines than its width says, and every pixel of them is printed.
    const std::uint64_t pixels = std::uint64_t(h.byteperline) * 8 / BitsPerPixel(h);
    const auto width = std::uint32_t((pixels + scale - 1) / scale);
    const auto height = std::uint32_t((std::uint64_t(h.height) + scale - 1) / scale);
    // A header can promise any size: an image that would take hours and gigabytes to write is refused
    // before anything is written, as a real printer refuses a job larger than its media.
    const std::uint64_t limit = std::uint64_t(m_settings.maxMegapixels) * 1'000'000;
    if (limit > 0 && (pixels + scale - 1) / scale * height > limit) {
        Log("StartPrint refused: an image of %u x %u pixels exceeds MaxMegapixels=%d", width, height,
            m_settings.maxMegapixels);
        Finish();
        return 0;
    }
    m_image = std::make_unique<CPngRowWriter>();
    if (width == 0 || height == 0 || !m_image->Open(m_imagePath, width, height)) {
        Log("no image for a job of %u x %u pixels", h.width, h.height);
        m_image.reset();
    } else {
        m_row.assign(std::size_t(width) * 3, 0xFF);
        m_white.assign(std::size_t(width) * 3, 0xFF);
    }
    m_started = std::chrono::steady_clock::now();
    return 1;
}

void CVirtualPrinter::EmitLine(const unsigned char* line) {
    const std::uint64_t index = m_linesDone++;
    const std::uint32_t scale = std::uint32_t(m_settings.scale);
    if (!m_image || index % scale != 0)
        return;
    const std::uint32_t bit = BitsPerPixel(m_header);
    const unsigned mask = m_header.IsTwoBit() ? 3u : 1u;
    const int planes = std::min(m_header.color, 4);
    const std::size_t width = m_row.size() / 3;
    for (std::size_t xo = 0; xo < width; ++xo) {
        bool ink[4] = {false, false, false, false};
        const std::uint64_t bitOffset = std::uint64_t(xo) * scale * bit;
        const std::uint64_t byte = bitOffset / 8;
        if (byte < m_header.byteperline)
            for (int p = 0; p < planes; ++p)
                ink[p] =
                    ((line[std::uint64_t(p) * m_header.byteperline + byte] >> (bitOffset % 8)) & mask) != 0;
        Mix(ink, m_settings.planes, &m_row[xo * 3]);
    }
    m_image->WriteRow(m_row.data());
}

void CVirtualPrinter::Pace() {
    if (m_settings.linesPerSecond <= 0)
        return;
    const auto due =
        m_started + std::chrono::microseconds(m_linesDone * 1'000'000 / m_settings.linesPerSecond);
    m_mutex.unlock(); // the control bar may correct while the head "moves"
    std::this_thread::sleep_until(due);
    m_mutex.lock();
}

int CVirtualPrinter::WriteRipData(const unsigned char* line, int length) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t expected = std::uint64_t(std::uint32_t(m_header.color)) * m_header.byteperline;
    if (!line || length < 0 || std::uint64_t(length) != expected) {
        Log("WriteRipData %d: expected %llu bytes", length, static_cast<unsigned long long>(expected));
        return -1;
    }
    EmitLine(line);
    Pace();
    return length;
}

int CVirtualPrinter::SkipLines(int count) {
    std::lock_guard lock(m_mutex);
    Log("SkipLines %d at line %llu", count, static_cast<unsigned long long>(m_linesDone));
    if (count <= 0)
        return 1;
    // Only the rows the image keeps are written, each from the prepared white row, and none beyond the
    // image's end: a skip of two billion lines costs what the rows it covers cost.
    const std::uint64_t scale = std::uint64_t(m_settings.scale);
    const auto rowsBefore = [scale](std::uint64_t lines) { return (lines + scale - 1) / scale; };
    std::uint64_t rows = rowsBefore(m_linesDone + std::uint64_t(count)) - rowsBefore(m_linesDone);
    m_linesDone += std::uint64_t(count);
    if (m_image)
        for (rows = std::min<std::uint64_t>(rows, m_image->RowsLeft()); rows > 0; --rows)
            m_image->WriteRow(m_white.data());
    Pace();
    return 1;
}

int CVirtualPrinter::Pause() {
    std::lock_guard lock(m_mutex);
    Log("PausePrint at line %llu", static_cast<unsigned long long>(m_linesDone));
    return 1;
}

int CVirtualPrinter::Resume() {
    std::lock_guard lock(m_mutex);
    Log("ResumePrint at line %llu", static_cast<unsigned long long>(m_linesDone));
    // The pause is not part of the pace.
    m_started = std::chrono::steady_clock::now() -
                std::chrono::microseconds(
                    m_settings.linesPerSecond > 0 ? m_linesDone * 1'000'000 / m_settings.linesPerSecond : 0);
    return 1;
}

int CVirtualPrinter::Abort() {
    std::lock_guard lock(m_mutex);
    Log("AbortPrint at line %llu", static_cast<unsigned long long>(m_linesDone));
    return 1;
}

int CVirtualPrinter::EndRipData() {
    std::lock_guard lock(m_mutex);
    Log("EndRipData after %llu lines", static_cast<unsigned long long>(m_linesDone));
    Finish();
    return 1;
}

void CVirtualPrinter::Finish() {
    if (m_image) {
        if (m_image->Close())
            Log("image %s", m_imagePath.c_str());
        m_image.reset();
    }
    m_log.reset();
}

int CVirtualPrinter::ChangeFeedingData(int correction) {
    std::lock_guard lock(m_mutex);
    Log("ChangeFeedingData %d", correction);
    return 1;
}

int CVirtualPrinter::GetCurrentPass() {
    std::lock_guard lock(m_mutex);
    // A printer answers with the pass count of the print mode it runs, which keys the per-pass feed values.
    Log("GetCurrentPass %d", m_settings.passCount);
    return m_settings.passCount;
}

int CVirtualPrinter::ChangeBidData(int correction) {
    std::lock_guard lock(m_mutex);
    Log("ChangeBidData %d", correction);
    return 1;
}

int CVirtualPrinter::GetCurrentInkmode() {
    std::lock_guard lock(m_mutex);
    Log("GetCurrentInkmode");
    return 0;
}

} // namespace inkora
