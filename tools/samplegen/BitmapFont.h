#pragma once

namespace inkora::samplegen {

// A 5 x 7 pixel font of capital letters, digits, blank and the marks - . : / ( ), enough for the labels of
// the test charts. Characters outside that set draw as a hollow box, so a missing glyph is visible.
class CBitmapFont {
public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;
    static constexpr int kAdvance = 6;     // glyph and one blank column
    static constexpr int kLineAdvance = 9; // glyph and two blank rows

    static bool HasGlyph(char c);
    // Whether pixel (column, row) of the glyph of c is set; row 0 is the top.
    static bool Pixel(char c, int column, int row);
};

} // namespace inkora::samplegen
