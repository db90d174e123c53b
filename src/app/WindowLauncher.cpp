// The window mode of `inkora`, which loads no Qt library so that the command line starts at once: the
// window is an executable of its own beside this one, absent in a build without Qt. It replaces this
// process with the same arguments, so the process id, its signals, its exit code and the second start's
// hand-over stay those of the `inkora` that was started.
#include "Modes.h"
#include "shell/ConsoleField.h"
#include "shell/LanguageText.h"
#include "shell/ProgramFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace inkora {

namespace {

constexpr const char* kWindowExecutable = "inkora-window";

// The window's executable beside the running one (symbolic links to it resolved); empty when the running
// executable cannot be named.
std::string WindowExecutable() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path() / kWindowExecutable).string();
}

} // namespace

bool HasWindow() {
    const std::string window = WindowExecutable();
    return !window.empty() && ::access(window.c_str(), X_OK) == 0;
}

int RunWindow(const CCommandLine& commandLine, int, char** argv) {
    const std::string window = WindowExecutable();
    if (!window.empty())
        ::execv(window.c_str(), argv);
    const int error = errno;
    CLanguageText::SetProcessProgramFolder(CProgramFolder::Resolve(commandLine.appDir));
    if (!window.empty() && error != ENOENT) {
        std::fprintf(stderr, "inkora: %s\n",
                     ConsoleText(FormatText(GetLanguageText("SYSTEM", "WindowNotStarted",
                                                            "the window (%1) cannot be started: %2"),
                                            {window, std::strerror(error)}))
                         .c_str());
        return 1;
    }
    std::fprintf(stderr, "inkora: %s\n",
                 GetLanguageText("SYSTEM", "NoWindow",
                                 "this build has no window; use --headless, --print or --preview")
                     .c_str());
    return 1;
}

} // namespace inkora
