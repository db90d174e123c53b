#pragma once

#include <set>
#include <string>
#include <string_view>

namespace inkora {

// Lists the entries of one folder whose names match a wildcard ('*' any run, '?' one character), with
// ASCII letters compared without regard to case, as print files named on Windows stations expect.
// Sub-folders whose names match are listed too; the folder is not searched recursively. Names go into
// a set ordered by code unit. Stateless; any thread.
class CFileList {
public:
    // Adds the matching names (without folder) of `folder` ("" = the current folder) to `names`.
    // A folder that cannot be read adds nothing.
    static void ListFiles(const std::string& folder, std::string_view pattern, std::set<std::string>& names);
    static bool Matches(std::string_view name, std::string_view pattern);
};

} // namespace inkora
