// The window mode of a build without Qt: the engine, the headless service and the one-shot commands work.
#include "Modes.h"

#include <cstdio>

namespace inkora {

bool HasWindow() {
    return false;
}

int RunWindow(const CCommandLine&, int, char**) {
    std::fputs("inkora: this build has no window; use --headless, --print or --preview\n", stderr);
    return 1;
}

} // namespace inkora
