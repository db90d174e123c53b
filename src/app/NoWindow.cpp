// The window mode of a build without Qt: the engine, the headless service and the one-shot commands work.
#include "Modes.h"
#include "shell/LanguageText.h"
#include "shell/ProgramFolder.h"

#include <cstdio>

namespace inkora {

bool HasWindow() {
    return false;
}

int RunWindow(const CCommandLine& commandLine, int, char**) {
    CLanguageText::SetProcessProgramFolder(CProgramFolder::Resolve(commandLine.appDir));
    std::fprintf(stderr, "inkora: %s\n",
                 GetLanguageText("SYSTEM", "NoWindow",
                                 "this build has no window; use --headless, --print or --preview")
                     .c_str());
    return 1;
}

} // namespace inkora
