#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inkora::test {

// An image decoded from a PNG file by libpng, as 8-bit RGB: how tests look at what the virtual printer
// wrote with the decoder a viewer would use.
class PngImage {
public:
    using Rgb = std::array<std::uint8_t, 3>;

    // nullopt when libpng cannot read the file.
    static std::optional<PngImage> Load(const std::string& path);

    std::uint32_t Width() const { return m_width; }
    std::uint32_t Height() const { return m_height; }
    // Pixel (x, y), y = 0 the top row.
    Rgb Pixel(std::uint32_t x, std::uint32_t y) const;

private:
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::vector<std::uint8_t> m_rgb;
};

} // namespace inkora::test
