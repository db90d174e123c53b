#pragma once

#include "engine/JobControl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inkora {

// The parsed command line of the inkora executable. Parse() never exits: it returns the error text for
// the caller to print, so front ends and tests share one parser. FILE comes out absolute, made so against
// the current folder at the time of parsing (the folder the command was started in).
//   inkora [FILE]                                   the window
//   inkora --headless [--copies N] [--port N]       controller, hot folder and print server, no window
//   inkora --print FILE [--copies N] [--x-count N] [--x-gap N] [--y-gap N]
//   inkora --preview FILE [--scale N]
//   inkora --jobs [--all] [--json]                 the running instance's jobs
//   inkora --cancel|--hold|--release|--top|--reprint ID   an action on one of its jobs
// --app-dir DIR goes with any of them. inkora --has-window exits 0 only where the window's executable is
// installed beside inkora; --version prints the program's version, --help the usage.
class CCommandLine {
public:
    enum class Mode { Window, Headless, Print, Preview, Jobs, JobAction, Help, Version, HasWindow };

    static std::optional<CCommandLine> Parse(const std::vector<std::string>& args, std::string& error);
    static std::string Usage();

    Mode mode = Mode::Window;
    std::string file; // absolute: the document (window), the print file (--print) or the previewed file
                      // (--preview)
    std::optional<std::string> appDir;
    int copies = 1;
    int xCount = 1;
    int xGap = 0;
    int yGap = 0;
    std::optional<int> scale;
    int port = 9100;
    bool all = false;                                         // --jobs: the ended jobs too
    bool json = false;                                        // --jobs: JSON for scripts
    IJobControl::Action action = IJobControl::Action::Cancel; // JobAction
    std::uint64_t jobId = 0;                                  // JobAction
};

} // namespace inkora
