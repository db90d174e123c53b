/*
 * Load decodes a PNG with libpng's simplified API into one packed buffer of 8-bit RGB triples, row
 * after row. Pixel indexes into that buffer.
 */
#include "PngImage.h"

#include <png.h>

namespace inkora::test {

std::optional<PngImage> PngImage::Load(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    PngImage result;
    result.m_width = image.width;
    result.m_height = image.height;
    result.m_rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows are packed at width * 3 bytes, which Pixel relies on.
    if (!png_image_finish_read(&image, nullptr, result.m_rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return result;
}

PngImage::Rgb PngImage::Pixel(std::uint32_t x, std::uint32_t y) const {
    // x must be below the width and y below the height: for width 10, pixel (2, 1) starts at (10 +
    // 2) * 3 = 36.
    const std::size_t at = (std::size_t(y) * m_width + x) * 3;
    return {m_rgb[at], m_rgb[at + 1], m_rgb[at + 2]};
}

} // namespace inkora::test
