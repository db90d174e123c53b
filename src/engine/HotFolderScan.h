#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace inkora {

// Lists the print files waiting in a hot folder: the regular files whose names match "*.prt" or "*.prn"
// with the extension compared without regard to case (as the RIPs that fill hot folders expect from a
// Windows station), both extensions mixed in one order: ordinal order of the names' UTF-16 code units.
// Stateless; called on the monitor thread.
class CHotFolderScan {
public:
    // Names (without folder) in print order; empty when the folder cannot be read.
    static std::vector<std::string> ListCandidates(const std::string& folder);

    static bool IsPrintFileName(std::string_view name);
    // Ordinal comparison of the UTF-16 code units of two UTF-8 names.
    static bool Utf16Less(std::string_view a, std::string_view b);
};

} // namespace inkora
