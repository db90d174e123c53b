#include "RipHeader.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace inkora {

namespace {

std::uint32_t Word(const unsigned char* p, int index) {
    p += 4 * index;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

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

bool RipHeader::CompleteFromFile(std::uint64_t fileSize, SizeWidth sizeWidth) {
    const std::uint32_t planeSet = height * byteperline; // a 32-bit product, as stored files expect
    if (fileSize < kSize || width == 0 || planeSet == 0)
        return false;
    fpaperwidth = 0;
    bit = static_cast<std::int32_t>((byteperline * 8u) / width);
    const std::uint64_t size = sizeWidth == SizeWidth::Full ? fileSize : (fileSize & 0xFFFFFFFFull);
    // A file of at least 48 bytes whose size modulo 2^32 is below 48 has no complete plane to offer.
    color = size < kSize ? 0 : static_cast<std::int32_t>((size - kSize) / planeSet);
    return true;
}

bool RipHeader::CompleteFromNetwork() {
    if (width == 0)
        return false;
    fpaperwidth = 0;
    color &= 0xFF;
    bit = static_cast<std::int32_t>((byteperline * 8u) / width);
    return true;
}

std::optional<RipHeader> RipHeader::ReadFile(const std::string& path, SizeWidth sizeWidth) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fileno(f.get()), &st) != 0)
        return std::nullopt;
    unsigned char bytes[kSize] = {};
    if (std::fread(bytes, 1, kSize, f.get()) != kSize)
        return std::nullopt;
    RipHeader h = FromBytes(bytes);
    if (!h.CompleteFromFile(static_cast<std::uint64_t>(st.st_size), sizeWidth))
        return std::nullopt;
    return h;
}

} // namespace inkora
