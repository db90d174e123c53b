// Picks the front end from the command line; each mode lives in its own file. Both executables start here:
// `inkora`, which loads no Qt library and hands the window mode to `inkora-window`, and `inkora-window`,
// which runs the window itself.
#include "CommandLine.h"
#include "Modes.h"
#include "shell/ConsoleField.h"

#include <cstdio>

int main(int argc, char** argv) {
    using inkora::CCommandLine;
    std::string error;
    const auto cl = CCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!cl) {
        std::fprintf(stderr, "inkora: %s\n%s", inkora::ConsoleText(error).c_str(),
                     CCommandLine::Usage().c_str());
        return 1;
    }
    switch (cl->mode) {
    case CCommandLine::Mode::Help:
        std::fputs(CCommandLine::Usage().c_str(), stdout);
        return 0;
    case CCommandLine::Mode::Version:
        std::printf("inkora %s\n", INKORA_VERSION);
        return 0;
    case CCommandLine::Mode::Print:
        return inkora::RunPrintCommand(*cl);
    case CCommandLine::Mode::Preview:
        return inkora::RunPreviewCommand(*cl);
    case CCommandLine::Mode::Jobs:
    case CCommandLine::Mode::JobAction:
        return inkora::RunJobsCommand(*cl);
    case CCommandLine::Mode::Headless:
        return inkora::RunHeadlessService(*cl);
    case CCommandLine::Mode::HasWindow:
        return inkora::HasWindow() ? 0 : 1;
    case CCommandLine::Mode::Window:
        return inkora::RunWindow(*cl, argc, argv);
    }
    return 1;
}
