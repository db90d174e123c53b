/*
 * Writes a 24-bit bottom-up BMP through a replacement file, one row at a time. Open checks the
 * size, writes the header and fills every row with white. WriteRow then overwrites one row at its
 * bottom-up offset, and Commit publishes the file. Fail and the destructor discard the file, and
 * m_row is reused for every row.
 */
#include "document/BmpWriter.h"

namespace inkora {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kDataOffset = kFileHeaderSize + kInfoHeaderSize;

void Put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint64_t Stride(std::uint32_t width) {
    // Each row holds 3 bytes per pixel, rounded up to a multiple of 4: width 5 gives 15 bytes,
    // stored in 16.
    return (std::uint64_t(width) * 3 + 3) & ~std::uint64_t(3);
}

} // namespace

bool CBmpWriter::FitsBmp(std::uint32_t width, std::uint32_t height) {
    // The whole file size must fit the 32-bit size field written at offset 2.
    return width > 0 && height > 0 && width <= 0x7FFFFFFFu && height <= 0x7FFFFFFFu &&
           kDataOffset + Stride(width) * height <= 0xFFFFFFFFull;
}

CBmpWriter::~CBmpWriter() {
    Discard();
}

bool CBmpWriter::Open(const std::string& target, std::uint32_t width, std::uint32_t height) {
    // Drops any file that a previous Open left uncommitted.
    Discard();
    m_error.clear();
    if (!FitsBmp(width, height)) {
        m_error = "a preview of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels does not fit a BMP file";
        return false;
    }
    m_width = width;
    m_height = height;
    m_stride = Stride(width);
    if (!m_file.Open(target))
        return Fail();
    m_open = true;

    const std::uint64_t imageSize = m_stride * height;
    // The fields left zero include compression, which means uncompressed, and the palette counts.
    unsigned char header[kDataOffset] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, static_cast<std::uint32_t>(kDataOffset + imageSize));
    Put32(header + 10, kDataOffset);
    Put32(header + 14, kInfoHeaderSize);
    Put32(header + 18, width);
    Put32(header + 22, height); // positive: bottom-up rows
    Put16(header + 26, 1);      // planes
    Put16(header + 28, 24);     // bits per pixel
    Put32(header + 34, static_cast<std::uint32_t>(imageSize));
    Put32(header + 38, 2835); // 72 dpi
    Put32(header + 42, 2835);
    if (!m_file.WriteAt(header, sizeof header, 0))
        return Fail();
    // Rows that are never written read back white, not as a hole of zeros.
    m_row.assign(m_stride, '\xFF');
    // Only the padding after the pixel bytes is zeroed; WriteRow never touches it, so it stays
    // zero in every row.
    for (std::size_t i = std::size_t(width) * 3; i < m_stride; ++i)
        m_row[i] = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        if (!m_file.WriteAt(m_row.data(), m_row.size(), kDataOffset + m_stride * y))
            return Fail();
    return true;
}

bool CBmpWriter::WriteRow(std::uint32_t y, const unsigned char* rgb) {
    if (!m_open || y >= m_height)
        return false;
    for (std::uint32_t x = 0; x < m_width; ++x) {
        m_row[3 * x] = static_cast<char>(rgb[3 * x + 2]);
        m_row[3 * x + 1] = static_cast<char>(rgb[3 * x + 1]);
        m_row[3 * x + 2] = static_cast<char>(rgb[3 * x]);
    }
    // Rows are stored bottom-up: with height 4, y = 0 goes to file row 3, at 54 + 3 * stride.
    const std::uint64_t offset = kDataOffset + m_stride * (m_height - 1 - y);
    if (!m_file.WriteAt(m_row.data(), m_row.size(), offset))
        return Fail();
    return true;
}

bool CBmpWriter::Commit() {
    // Flushed before the rename: after a crash the preview is either complete or missing (and then made
    // again), never an empty file that would be taken as an existing preview.
    if (!m_open)
        return false;
    m_open = false;
    // m_open is cleared first, so a failed commit is discarded through Fail and a second Commit
    // returns false.
    return m_file.Commit() || Fail();
}

void CBmpWriter::Discard() {
    m_open = false;
    m_file.Discard();
}

bool CBmpWriter::Fail() {
    m_error = m_file.Error();
    Discard();
    return false;
}

} // namespace inkora
