#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace inkora {

// Writes an 8-bit RGB PNG of a size fixed up front, one row at a time, so an image of any height costs one
// row of memory. Rows not written by Close are filled white. Used by one thread.
class CPngRowWriter {
public:
    CPngRowWriter() = default;
    ~CPngRowWriter();
    CPngRowWriter(const CPngRowWriter&) = delete;
    CPngRowWriter& operator=(const CPngRowWriter&) = delete;

    bool Open(const std::string& path, std::uint32_t width, std::uint32_t height);
    // width x 3 bytes; rows beyond the height are dropped.
    bool WriteRow(const unsigned char* rgb);
    bool Close();
    std::uint32_t RowsLeft() const { return m_height - m_rows; }

private:
    FILE* m_file = nullptr;
    void* m_png = nullptr;  // png_structp
    void* m_info = nullptr; // png_infop
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_rows = 0;
    bool m_failed = false;
};

} // namespace inkora
