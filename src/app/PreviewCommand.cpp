// Placeholder until this mode lands; replaced by its implementation.
#include "Modes.h"

#include <cstdio>

namespace inkora {

int RunPreviewCommand(const CCommandLine&) {
    std::fputs("inkora: this mode is not built yet\n", stderr);
    return 1;
}

} // namespace inkora
