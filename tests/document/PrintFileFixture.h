#pragma once

#include "engine/RipHeader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace inkora::test {

// A print file in memory: a header and `planes` planes of `byteperline` bytes per raster line. Sets
// pixels by value at the bit offset a reader decodes, so tests state which pixels are inked, not bits.
class PrintFileFixture {
public:
    PrintFileFixture(std::uint32_t width, std::uint32_t height, int planes, bool twoBit, int xdpi = 360,
                     int ydpi = 360)
        : header() {
        header.signature = twoBit ? RipHeader::kTwoBitSignature : 0;
        header.xdpi = xdpi;
        header.ydpi = ydpi;
        header.width = width;
        header.height = height;
        header.byteperline = (width * (twoBit ? 2 : 1) + 7) / 8;
        header.color = planes;
        // As a reader completes it: lines padded to whole bytes may give narrow images more bits a pixel.
        header.bit = std::int32_t(header.byteperline * 8 / width);
        raster.assign(std::size_t(height) * planes * header.byteperline, 0);
    }

    void SetPixel(std::uint32_t x, std::uint32_t y, int plane, unsigned value = 1) {
        const std::size_t bitOffset = std::size_t(x) * header.bit;
        unsigned char& byte =
            raster[(std::size_t(y) * header.color + plane) * header.byteperline + bitOffset / 8];
        byte = static_cast<unsigned char>(byte | (value << (bitOffset % 8)));
    }

    std::string Bytes() const {
        std::string out(RipHeader::kSize, '\0');
        header.ToBytes(reinterpret_cast<unsigned char*>(out.data()));
        out.append(raster.begin(), raster.end());
        return out;
    }

    RipHeader header;
    std::vector<unsigned char> raster;
};

} // namespace inkora::test
