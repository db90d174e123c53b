#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inkora {

// An RGB image loaded from an uncompressed BMP file of 24 or 32 bits per pixel, bottom-up or top-down:
// what the preview generator writes and what common tools write for such images. The preview view and
// the tests use it. Load checks every size against the file before it allocates, so a damaged or hostile
// file gives an error, never a fault or a huge allocation. Plain value; any thread.
class CBmpImage {
public:
    using Rgb = std::array<std::uint8_t, 3>;

    static std::optional<CBmpImage> Load(const std::string& path, std::string* error = nullptr);

    std::uint32_t Width() const { return m_width; }
    std::uint32_t Height() const { return m_height; }
    // Pixel (x, y) with y = 0 the top row.
    Rgb Pixel(std::uint32_t x, std::uint32_t y) const;
    // width x height x (R, G, B), top row first.
    const std::vector<std::uint8_t>& Data() const { return m_rgb; }

private:
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::vector<std::uint8_t> m_rgb;
};

} // namespace inkora
