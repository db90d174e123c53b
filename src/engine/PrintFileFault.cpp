/*
 * Maps each PrintFileFault to the operator's text through a table indexed by the enum's value,
 * looking the text up in the language file's REASON section with a built-in default.
 */
#include "engine/PrintFileFault.h"

#include "shell/LanguageText.h"

#include <iterator>

namespace inkora {

namespace {

struct FaultText {
    const char* key;
    const char* def;
};

// By PrintFileFault, in its order.
constexpr FaultText kTexts[] = {
    {nullptr, nullptr},
    {"Unreadable", "the file cannot be read"},
    {"ShortFile", "not a print file: shorter than its 48-byte header"},
    {"NoWidth", "not a print file: its header gives a width of 0"},
    {"NoHeight", "not a print file: its header gives a height of 0"},
    {"NoBytesPerLine", "not a print file: its header gives 0 bytes per line"},
    {"NoXdpi", "not a print file: its header gives an X resolution of 0"},
    {"NoYdpi", "not a print file: its header gives a Y resolution of 0"},
    {"LineTooLarge", "not a print file: a raster line of all its planes exceeds 64 MiB"},
};
// The assert ties the table's length to the enum's last value, so a fault added without a row
// fails to compile; rows must also stay in the enum's order, since the value is the index.
static_assert(std::size(kTexts) == std::size_t(PrintFileFault::LineRecordTooLarge) + 1);

} // namespace

std::string PrintFileFaultText(PrintFileFault fault) {
    const FaultText& text = kTexts[std::size_t(fault)];
    // None's row has a null key, so None yields an empty string without a language lookup.
    return text.key ? GetLanguageText("REASON", text.key, text.def) : std::string();
}

} // namespace inkora
