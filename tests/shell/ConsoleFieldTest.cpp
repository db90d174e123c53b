/*
 * Tests ConsoleField, which escapes a byte string so it stays on one console line and cannot drive
 * the terminal. It also tests ReadConsoleField, which reverses the escaping and refuses any field
 * that no escape could produce. ConsoleText is the variant for messages and keeps real line
 * breaks. Every listed case is read back, and every one- and two-byte string is checked, so the
 * escaping must stay reversible.
 */
#include "shell/ConsoleField.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

TEST(ConsoleFieldTest, EscapesWhatWouldSplitALineOrDriveTheTerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"/hot/a.prn", "/hot/a.prn"},
        {"/hot/a\tb.prn", "/hot/a\\tb.prn"},
        {"/hot/a\nPrinted\tcopy 1\t100%\n.prn", "/hot/a\\nPrinted\\tcopy 1\\t100%\\n.prn"},
        {"/hot/c\r.prn", "/hot/c\\r.prn"},
        {"/hot/back\\slash\\t.prn", "/hot/back\\\\slash\\\\t.prn"}, // a literal "\t" stays distinguishable
        {"/hot/back\\x1b.prn", "/hot/back\\\\x1b.prn"},             // and so does a literal "\x1b"
        {"/hot/\x1b]0;owned\x07.prn", "/hot/\\x1b]0;owned\\x07.prn"},
        {std::string("/hot/\0\x01\x1f\x7f.prn", 13), "/hot/\\x00\\x01\\x1f\\x7f.prn"},
        {"/hot/\xc2\x9b"
         "31m.prn",
         "/hot/\\u009b31m.prn"},                                                  // C1 CSI as UTF-8
        {"/hot/\xc2\x80\xc2\x9f\xc2\xa0.prn", "/hot/\\u0080\\u009f\xc2\xa0.prn"}, // NBSP is no control
        {"/hot/\x9b"
         "31m.prn",
         "/hot/\\x9b31m.prn"},                                                      // a lone C1 byte
        {"/hot/\xe6\x89\x93\xe5\x8d\xb0.prn", "/hot/\xe6\x89\x93\xe5\x8d\xb0.prn"}, // 打印 stays
        {"/hot/\xf0\x9f\x96\xa8.prn", "/hot/\xf0\x9f\x96\xa8.prn"},                 // four bytes
        {"/hot/\xe6\x89.prn", "/hot/\\xe6\\x89.prn"},                               // truncated
        {"/hot/\xc0\x80.prn", "/hot/\\xc0\\x80.prn"},                               // overlong
        {"/hot/\xed\xa0\x80.prn", "/hot/\\xed\\xa0\\x80.prn"},                      // a surrogate
        {"/hot/\xf4\x90\x80\x80.prn", "/hot/\\xf4\\x90\\x80\\x80.prn"},             // beyond U+10FFFF
        {"/hot/\xff", "/hot/\\xff"},
        {"", ""},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(ConsoleField(text), field) << text;
        // Reading the field back must give the original bytes exactly.
        EXPECT_EQ(ReadConsoleField(field), text) << field;
    }
}

// Every string of one or two bytes comes back byte for byte and escaped holds no control character.
TEST(ConsoleFieldTest, EveryShortByteStringRoundTripsWithoutControls) {
    // a == -1 stands for "no first byte", so the loops cover all 256 one-byte strings and all
    // 65536 two-byte strings.
    for (int a = -1; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            std::string text(1, char(b));
            if (a >= 0)
                text.insert(text.begin(), char(a));
            const std::string field = ConsoleField(text);
            ASSERT_EQ(ReadConsoleField(field), text) << a << ' ' << b;
            for (std::size_t i = 0; i < field.size(); ++i) {
                const auto c = static_cast<unsigned char>(field[i]);
                // No raw C0 byte or DEL may appear in the field.
                ASSERT_FALSE(c < 0x20 || c == 0x7F) << a << ' ' << b;
                // Nor may a 0xC2 byte followed by one up to 0x9F, which in UTF-8 encodes a C1
                // control from U+0080 to U+009F.
                ASSERT_FALSE(c == 0xC2 && i + 1 < field.size() &&
                             static_cast<unsigned char>(field[i + 1]) <= 0x9F)
                    << a << ' ' << b;
            }
        }
    }
}

TEST(ConsoleFieldTest, ReadRefusesWhatNoEscapeProduces) {
    for (const char* field : {"a\\qb", "trailing\\", "raw\ttab", "raw\nline", "raw\rreturn", "\\x1", "\\xg0",
                              "\\u0041", "\\u00a0", "\\u009", "\\u1b"})
        EXPECT_FALSE(ReadConsoleField(field)) << field;
    EXPECT_EQ(ReadConsoleField("\\x1B\\u009B"), "\x1b\xc2\x9b"); // either case of hexadecimal digit
}

TEST(ConsoleFieldTest, AConsoleMessageKeepsItsLineBreaksOnly) {
    // Only "\n" stays a real line break; the tab and carriage return are still escaped, as is the
    // ESC in the path.
    EXPECT_EQ(ConsoleText("cannot print /hot/\x1b[2J.prn:\n\tits header\r is short"),
              "cannot print /hot/\\x1b[2J.prn:\n\\tits header\\r is short");
}

} // namespace
} // namespace inkora
