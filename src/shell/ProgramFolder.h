#pragma once

#include <optional>
#include <string>

namespace inkora {

// Finds the program folder: the folder given with --app-dir, else $INKORA_APP_DIR, else the folder of the
// running executable. The result is absolute and ends with '/', so file names are appended directly.
class CProgramFolder {
public:
    static std::string Resolve(const std::optional<std::string>& appDirOption);
    static std::string ExecutableFolder();
    // path with a '/' appended unless it already ends with one.
    static std::string WithTrailingSlash(std::string path);
};

} // namespace inkora
