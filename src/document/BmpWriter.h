#pragma once

#include <cstdint>
#include <string>

namespace inkora {

// Writes an uncompressed 24-bit BMP (bottom-up rows, as every common reader expects) row by row, in any
// row order, without holding the image in memory. The rows go to a hidden temporary file in the target's
// folder; Commit flushes it to disk and renames it over the target, so a reader sees either the old file
// or the complete new one, never a part. A writer that is not committed removes its temporary file.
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
    bool Fail(const std::string& what);

    int m_fd = -1;
    std::string m_target;
    std::string m_tempPath;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint64_t m_stride = 0;
    std::string m_row; // one row in file order (B, G, R, padding)
    std::string m_error;
};

} // namespace inkora
