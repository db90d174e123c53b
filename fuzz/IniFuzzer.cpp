// Feeds arbitrary bytes to the settings-file parser: parse, look up, change and serialise must never fault,
// and a value written must read back.
#include "shell/IniDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    inkora::CIniDocument doc = inkora::CIniDocument::Parse(bytes);
    (void)doc.Find("UV", "nWhiteMode");
    doc.Set("UV", "Count", "1");
    const auto reparsed = inkora::CIniDocument::Parse(doc.Serialize());
    const auto value = reparsed.Find("UV", "Count");
    if (!value || *value != "1")
        std::abort();
    return 0;
}
