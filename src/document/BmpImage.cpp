/*
 * Decodes an uncompressed 24- or 32-bit BMP into an RGB buffer stored top row first. Load reads
 * the 54-byte file and info header and rejects layouts it cannot decode. It then checks the
 * declared pixel area against the file size, and only after that allocates the buffer and converts
 * each stored row from B, G, R order. Pixel indexes the result.
 */
#include "document/BmpImage.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace inkora {

namespace {

std::uint32_t Get32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::uint16_t Get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::optional<CBmpImage> Fail(std::string* error, const std::string& path, const char* why) {
    if (error)
        *error = path + ": " + why;
    return std::nullopt;
}

} // namespace

CBmpImage::Rgb CBmpImage::Pixel(std::uint32_t x, std::uint32_t y) const {
    // Rows are packed without padding: at width 10, (2, 1) starts at (1 * 10 + 2) * 3 = 36. x and
    // y must be below the width and height.
    const std::size_t i = (std::size_t(y) * m_width + x) * 3;
    return {m_rgb[i], m_rgb[i + 1], m_rgb[i + 2]};
}

std::optional<CBmpImage> CBmpImage::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(error, path, "cannot be opened");
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    unsigned char head[54];
    if (fileSize < sizeof head || !in.read(reinterpret_cast<char*>(head), sizeof head))
        return Fail(error, path, "is too short for a BMP file");
    if (head[0] != 'B' || head[1] != 'M')
        return Fail(error, path, "is not a BMP file");
    const std::uint32_t dataOffset = Get32(head + 10);
    const std::uint32_t infoSize = Get32(head + 14);
    const auto width = static_cast<std::int32_t>(Get32(head + 18));
    const auto height = static_cast<std::int32_t>(Get32(head + 22));
    const std::uint16_t bits = Get16(head + 28);
    const std::uint32_t compression = Get32(head + 30);
    if (infoSize < 40 || Get16(head + 26) != 1)
        return Fail(error, path, "has an unknown BMP header");
    // 32-bit files may declare their (standard) channel layout with bit fields.
    if ((bits != 24 && bits != 32) || !(compression == 0 || (compression == 3 && bits == 32)))
        return Fail(error, path, "is not an uncompressed 24- or 32-bit BMP");
    // A negative height means the rows are stored top-down; INT32_MIN is refused because std::abs
    // cannot represent its magnitude.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return Fail(error, path, "has no pixels");

    CBmpImage image;
    image.m_width = static_cast<std::uint32_t>(width);
    image.m_height = static_cast<std::uint32_t>(std::abs(height));
    const bool bottomUp = height > 0;
    const std::uint64_t bytesPerPixel = bits / 8;
    // Each row is padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, stored in
    // 16.
    const std::uint64_t stride = (image.m_width * bytesPerPixel + 3) & ~std::uint64_t(3);
    // The offset must lie past both headers and inside the file, which keeps fileSize - dataOffset
    // from wrapping before the rows' total is compared with it.
    if (dataOffset < 14 + infoSize || dataOffset > fileSize ||
        stride * image.m_height > fileSize - dataOffset)
        return Fail(error, path, "is shorter than its pixel data");

    image.m_rgb.resize(std::size_t(image.m_width) * image.m_height * 3);
    std::vector<unsigned char> row(stride);
    in.seekg(dataOffset);
    for (std::uint32_t fileRow = 0; fileRow < image.m_height; ++fileRow) {
        if (!in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(stride)))
            return Fail(error, path, "cannot be read");
        // In a bottom-up file the first stored row is the bottom one: with 3 rows, file row 0
        // becomes y = 2.
        const std::uint32_t y = bottomUp ? image.m_height - 1 - fileRow : fileRow;
        std::uint8_t* out = image.m_rgb.data() + std::size_t(y) * image.m_width * 3;
        for (std::uint32_t x = 0; x < image.m_width; ++x) {
            // Bytes 0 to 2 are blue, green and red; the fourth byte of a 32-bit pixel is skipped.
            const unsigned char* p = row.data() + x * bytesPerPixel;
            out[3 * x] = p[2];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[0];
        }
    }
    return image;
}

} // namespace inkora
