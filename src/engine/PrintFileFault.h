#pragma once

#include <string>

namespace inkora {

// Why a file is not a print file, as every reader (the job processor, the hot folder, the document, the
// preview) decides it in RipHeader::CompleteFromFile: too short for the header, a header with a width,
// height, bytes per line or resolution of 0, or a line record (planes x bytes per line) above
// RipHeader::kMaxLineRecordBytes, the cap the network server applies too. Unreadable is the reader's own
// case: the file cannot be opened or read.
enum class PrintFileFault {
    None,
    Unreadable,
    ShorterThanHeader,
    NoWidth,
    NoHeight,
    NoBytesPerLine,
    NoXResolution,
    NoYResolution,
    LineRecordTooLarge,
};

// The operator's text of a fault in the current language (section "REASON" of the language file), a few
// words that follow "file: "; empty for None.
std::string PrintFileFaultText(PrintFileFault fault);

} // namespace inkora
