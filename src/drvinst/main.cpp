// drvinst: installs the printer's kernel USB driver file and starts the maker's set-up program.
//
// Run in the folder that holds typrinter.sys and SETUP.exe (both are taken relative to the working
// folder, not to this program's folder). The driver file is copied into the driver folder,
// INKORA_DRIVER_DIR when set, else kDefaultDriverDir; one line tells the outcome, "Success!" or
// "Fail!", and only after a successful copy is ./SETUP.exe run through the shell and waited for.
// The exit status is 0 in both cases, so installers that call this program never stop on it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kDriverFile = "typrinter.sys";
constexpr const char* kDefaultDriverDir = "/usr/local/lib/inkora/drivers";
constexpr const char* kSetupCommand = "./SETUP.exe";

std::filesystem::path DriverDir() {
    const char* dir = std::getenv("INKORA_DRIVER_DIR");
    return dir && *dir ? dir : kDefaultDriverDir;
}

// Copies through a temporary file in the target folder and renames it into place, so a copy that fails
// half-way never leaves a damaged driver where a good one was.
bool InstallDriver(const std::filesystem::path& source, const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error))
        return false;
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    const std::filesystem::path target = folder / kDriverFile;
    const std::filesystem::path partial =
        folder / (std::string(kDriverFile) + ".part" + std::to_string(getpid()));
    if (!std::filesystem::copy_file(source, partial, std::filesystem::copy_options::overwrite_existing,
                                    error)) {
        std::filesystem::remove(partial, error);
        return false;
    }
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

} // namespace

int main() {
    if (!InstallDriver(std::filesystem::path(".") / kDriverFile, DriverDir())) {
        std::puts("Fail!");
        std::fflush(stdout);
        return 0;
    }
    std::puts("Success!");
    std::fflush(stdout);
    // The set-up program's own result is its business; it reports to the user itself.
    [[maybe_unused]] const int ignored = std::system(kSetupCommand);
    return 0;
}
