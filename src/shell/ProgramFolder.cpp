/*
 * Locates the program folder from the option, the environment variable or /proc/self/exe; every
 * result passes through WithTrailingSlash.
 */
#include "ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace inkora {

std::string CProgramFolder::WithTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string CProgramFolder::ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return WithTrailingSlash(std::filesystem::current_path(ec).string());
    return WithTrailingSlash(exe.parent_path().string());
}

std::string CProgramFolder::Resolve(const std::optional<std::string>& appDirOption) {
    std::string folder;
    if (appDirOption && !appDirOption->empty())
        folder = *appDirOption;
    else if (const char* env = std::getenv("INKORA_APP_DIR"); env && *env)
        folder = env;
    else
        return ExecutableFolder();
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(folder, ec);
    // When absolute() fails, the folder is kept as given; lexically_normal removes "." and ".."
    // without touching the disk.
    return WithTrailingSlash(ec ? folder : absolute.lexically_normal().string());
}

} // namespace inkora
