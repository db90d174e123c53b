#pragma once

#include "engine/PrintFileFault.h"

#include <cstdint>
#include <optional>
#include <string>

namespace inkora {

// The 48-byte header in front of every print file and network job: twelve 32-bit little-endian words.
// It is also the record the printer driver's StartPrint receives, so its layout is fixed.
// Readers complete it before use: fpaperwidth is cleared, bit recomputed from byteperline and width, and
// color taken from the file size (print files) or from its low 8 bits (network jobs).
struct RipHeader {
    std::int32_t signature = 0; // 0x5555: 2-bit pixels; anything else: 1-bit
    std::int32_t xdpi = 0;
    std::int32_t ydpi = 0;
    std::uint32_t byteperline = 0; // bytes per raster line of one plane
    std::uint32_t height = 0;      // raster lines
    std::uint32_t width = 0;       // pixels per raster line
    std::int32_t fpaperwidth = 0;
    std::int32_t color = 0; // planes
    std::int32_t bit = 0;   // bits per pixel
    std::int32_t reserved[3] = {0, 0, 0};

    static constexpr std::size_t kSize = 48;
    static constexpr std::int32_t kTwoBitSignature = 0x5555;
    // The largest line record (planes x byteperline) any reader takes, from a file or the network: a
    // larger one is a hostile or broken header (a sparse file with a one-byte line "holds" a billion planes).
    static constexpr std::uint64_t kMaxLineRecordBytes = 64ull << 20;

    static RipHeader FromBytes(const unsigned char* bytes);
    void ToBytes(unsigned char* bytes) const;

    // How a reader takes the file size when it computes the plane count: the job processor divides the
    // full 64-bit size, the document reader the size modulo 2^32.
    enum class SizeWidth { Full, Low32 };

    // Completes a header read from a print file of fileSize bytes; the one definition of a print file.
    // Anything but None leaves the header unchanged: the file is not a print file (see PrintFileFault).
    // A data part shorter than one set of height x byteperline bytes is a print file with color 0.
    PrintFileFault CompleteFromFile(std::uint64_t fileSize, SizeWidth sizeWidth = SizeWidth::Full);
    // Completes a header received from the network; false when width is 0.
    bool CompleteFromNetwork();

    std::uint64_t LineRecordSize() const { return std::uint64_t(std::uint32_t(color)) * byteperline; }
    std::uint64_t RasterDataSize() const { return std::uint64_t(height) * LineRecordSize(); }
    bool IsTwoBit() const { return signature == kTwoBitSignature; }

    // Reads and completes the header of the print file at path. nullopt when the file cannot be read
    // (Unreadable) or is not a print file; fault, when given, receives why (None on success).
    static std::optional<RipHeader> ReadFile(const std::string& path, SizeWidth sizeWidth = SizeWidth::Full,
                                             PrintFileFault* fault = nullptr);
};

static_assert(sizeof(RipHeader) == RipHeader::kSize, "RipHeader must stay 48 bytes without padding");

} // namespace inkora
