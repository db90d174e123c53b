#pragma once

#include "shell/ReplacementFile.h"

#include <cstdint>
#include <string>

namespace inkora {

// Writes an uncompressed 24-bit BMP (bottom-up rows, as every common reader expects) row by row, in any
// row order, without holding the image in memory, into a CReplacementFile: a reader sees either the old file
// or the complete new one, never a part, and a writer that is not committed leaves nothing behind.
// One thread at a time.
class CBmpWriter {
public:
    // Largest image a BMP's 32-bit size fields can describe.
    static bool FitsBmp(std::uint32_t width, std::uint32_t height);

    CBmpWriter() = default;
    ~CBmpWriter();
    CBmpWriter(const CBmpWriter&) = delete;
    CBmpWriter& operator=(const CBmpWriter&) = delete;

    // Starts the file for `target`; rows not written stay white. False with Error() on failure.
    bool Open(const std::string& target, std::uint32_t width, std::uint32_t height);
    // Row y counted from the top; rgb holds width x (R, G, B).
    bool WriteRow(std::uint32_t y, const unsigned char* rgb);
    bool Commit();
    void Discard();

    const std::string& Error() const { return m_error; }

private:
    bool Fail(); // takes the file's error and discards it

    CReplacementFile m_file;
    bool m_open = false;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint64_t m_stride = 0;
    std::string m_row; // one row in file order (B, G, R, padding)
    std::string m_error;
};

} // namespace inkora
