#include "shell/ConsoleField.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

TEST(ConsoleFieldTest, EscapesWhatWouldSplitALineOrItsFields) {
    const std::pair<std::string, std::string> cases[] = {
        {"/hot/a.prn", "/hot/a.prn"},
        {"/hot/a\tb.prn", "/hot/a\\tb.prn"},
        {"/hot/a\nPrinted\tcopy 1\t100%\n.prn", "/hot/a\\nPrinted\\tcopy 1\\t100%\\n.prn"},
        {"/hot/c\r.prn", "/hot/c\\r.prn"},
        {"/hot/back\\slash\\t.prn", "/hot/back\\\\slash\\\\t.prn"}, // a literal "\t" stays distinguishable
        {"/hot/打印.prn", "/hot/打印.prn"},
        {"", ""},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(ConsoleField(text), field) << text;
        EXPECT_EQ(ReadConsoleField(field), text) << field;
    }
}

TEST(ConsoleFieldTest, ReadRefusesWhatNoEscapeProduces) {
    for (const char* field : {"a\\xb", "trailing\\", "raw\ttab", "raw\nline", "raw\rreturn"})
        EXPECT_FALSE(ReadConsoleField(field)) << field;
}

} // namespace
} // namespace inkora
