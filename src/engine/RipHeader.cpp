/*
 * Reads and writes the 48-byte header as twelve little-endian 32-bit words, and completes a header
 * from a print file or a network job. FromBytes and ToBytes address word i at byte 4 x i through
 * Word and PutWord. ReadFile opens a regular file and reads the header bytes. It then hands the
 * header to CompleteFromFile, which checks the fields and derives bit and color from them.
 */
#include "RipHeader.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace inkora {

namespace {

// Builds the value from the lowest byte up, whatever the host's byte order: bytes 01 00 00 00 give
// 1.
std::uint32_t Word(const unsigned char* p, int index) {
    p += 4 * index;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// The inverse of Word: the lowest byte is stored first.
void PutWord(unsigned char* p, int index, std::uint32_t v) {
    p += 4 * index;
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace

RipHeader RipHeader::FromBytes(const unsigned char* b) {
    RipHeader h;
    h.signature = static_cast<std::int32_t>(Word(b, 0));
    h.xdpi = static_cast<std::int32_t>(Word(b, 1));
    h.ydpi = static_cast<std::int32_t>(Word(b, 2));
    h.byteperline = Word(b, 3);
    h.height = Word(b, 4);
    h.width = Word(b, 5);
    h.fpaperwidth = static_cast<std::int32_t>(Word(b, 6));
    h.color = static_cast<std::int32_t>(Word(b, 7));
    h.bit = static_cast<std::int32_t>(Word(b, 8));
    for (int i = 0; i < 3; ++i)
        h.reserved[i] = static_cast<std::int32_t>(Word(b, 9 + i));
    return h;
}

void RipHeader::ToBytes(unsigned char* b) const {
    PutWord(b, 0, static_cast<std::uint32_t>(signature));
    PutWord(b, 1, static_cast<std::uint32_t>(xdpi));
    PutWord(b, 2, static_cast<std::uint32_t>(ydpi));
    PutWord(b, 3, byteperline);
    PutWord(b, 4, height);
    PutWord(b, 5, width);
    PutWord(b, 6, static_cast<std::uint32_t>(fpaperwidth));
    PutWord(b, 7, static_cast<std::uint32_t>(color));
    PutWord(b, 8, static_cast<std::uint32_t>(bit));
    for (int i = 0; i < 3; ++i)
        PutWord(b, 9 + i, static_cast<std::uint32_t>(reserved[i]));
}

// The checks run in this order and the first one that fails names the fault; no field is written
// before all of them pass.
PrintFileFault RipHeader::CompleteFromFile(std::uint64_t fileSize, SizeWidth sizeWidth) {
    if (fileSize < kSize)
        return PrintFileFault::ShorterThanHeader;
    if (width == 0)
        return PrintFileFault::NoWidth;
    if (height == 0)
        return PrintFileFault::NoHeight;
    if (byteperline == 0)
        return PrintFileFault::NoBytesPerLine;
    if (xdpi == 0)
        return PrintFileFault::NoXResolution;
    if (ydpi == 0)
        return PrintFileFault::NoYResolution;
    // A plane set is taken in 64 bits: a 32-bit product that wraps would find planes in a file far too
    // short for one, and the job would walk billions of lines that are not there.
    const std::uint64_t planeSet = std::uint64_t(height) * byteperline;
    // With Low32, a file of 2^32 + 148 bytes counts as 148 bytes.
    const std::uint64_t size = sizeWidth == SizeWidth::Full ? fileSize : (fileSize & 0xFFFFFFFFull);
    // A file of at least 48 bytes whose size modulo 2^32 is below 48 has no complete plane to offer.
    const std::uint64_t planes = size < kSize ? 0 : (size - kSize) / planeSet;
    if (planes * byteperline > kMaxLineRecordBytes)
        return PrintFileFault::LineRecordTooLarge;
    fpaperwidth = 0;
    // With byteperline 100 and width 400: 800 / 400 = 2 bits per pixel.
    bit = static_cast<std::int32_t>((byteperline * 8u) / width);
    color = static_cast<std::int32_t>(planes);
    return PrintFileFault::None;
}

bool RipHeader::CompleteFromNetwork() {
    if (width == 0)
        return false;
    fpaperwidth = 0;
    // A network job's plane count keeps only the low 8 bits of the word sent.
    color &= 0xFF;
    bit = static_cast<std::int32_t>((byteperline * 8u) / width);
    return true;
}

std::optional<RipHeader> RipHeader::ReadFile(const std::string& path, SizeWidth sizeWidth,
                                             PrintFileFault* fault) {
    PrintFileFault ignored = PrintFileFault::None;
    // why refers either to the caller's fault or to a local, so each step below writes one place.
    PrintFileFault& why = fault ? *fault : ignored;
    // Every early return before CompleteFromFile thus reports Unreadable.
    why = PrintFileFault::Unreadable;
    // The deleter closes the file on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    unsigned char bytes[kSize] = {};
    const std::size_t got = std::fread(bytes, 1, kSize, f.get());
    // A short read without a stream error is end of file and goes on to the size check.
    if (got != kSize && std::ferror(f.get()))
        return std::nullopt;
    RipHeader h = FromBytes(bytes);
    // A short read of a regular file means the file is shorter than the header, whatever its size said.
    why = h.CompleteFromFile(got == kSize ? static_cast<std::uint64_t>(st.st_size) : got, sizeWidth);
    if (why != PrintFileFault::None)
        return std::nullopt;
    return h;
}

} // namespace inkora
