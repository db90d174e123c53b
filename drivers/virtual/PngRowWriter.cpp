/*
 * Streams an 8-bit RGB image into a PNG file through libpng. Open checks the size, opens the file
 * and writes the header. Each WriteRow call compresses one row. Close pads any missing rows with
 * white, finishes the image and releases everything. The libpng structures are kept as untyped
 * pointers and cast back by Png and Info. Every call into libpng first arms setjmp, so an error
 * inside libpng makes that call return false and sets m_failed; after that WriteRow refuses and
 * Close only cleans up.
 */
#include "PngRowWriter.h"

#include <csetjmp>
#include <png.h>
#include <vector>

namespace inkora {

namespace {

png_structp Png(void* p) {
    return static_cast<png_structp>(p);
}

png_infop Info(void* p) {
    return static_cast<png_infop>(p);
}

// libpng reports a failure by jumping back here; no local of a caller lives across the jump.
bool WriteEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_end(png, nullptr);
    return true;
}

} // namespace

CPngRowWriter::~CPngRowWriter() {
    Close();
}

bool CPngRowWriter::Open(const std::string& path, std::uint32_t width, std::uint32_t height) {
    // Zero or oversized dimensions are refused before any file is created.
    if (width == 0 || height == 0 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX)
        return false;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    m_png = png;
    m_info = info;
    // m_png and m_info are stored before the setjmp, so Close frees them even when creation or a
    // later libpng call fails.
    if (!info || setjmp(png_jmpbuf(png))) {
        m_failed = true;
        return false;
    }
    png_init_io(png, m_file);
    png_set_compression_level(png, 3); // the image is a proof, not an archive: favour speed
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    m_width = width;
    m_height = height;
    return true;
}

bool CPngRowWriter::WriteRow(const unsigned char* rgb) {
    if (!m_png || m_failed || m_rows >= m_height)
        return false;
    if (setjmp(png_jmpbuf(Png(m_png)))) {
        m_failed = true;
        return false;
    }
    png_write_row(Png(m_png), rgb);
    ++m_rows;
    return true;
}

bool CPngRowWriter::Close() {
    if (!m_file)
        return false;
    bool ok = !m_failed && m_png;
    if (ok && m_width > 0) {
        const std::vector<unsigned char> white(std::size_t(m_width) * 3, 0xFF);
        // For example, a height of 100 with 60 rows written gets 40 white rows before the end is
        // written.
        while (ok && m_rows < m_height)
            ok = WriteRow(white.data());
        ok = ok && WriteEnd(Png(m_png));
    }
    png_structp png = Png(m_png);
    png_infop info = Info(m_info);
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    m_png = m_info = nullptr;
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    return ok;
}

} // namespace inkora
