// The window mode: the Qt application object runs the window until the operator closes it.
#include "Modes.h"
#include "PrintMonApp.h"

namespace inkora {

bool HasWindow() {
    return true;
}

int RunWindow(const CCommandLine& commandLine, int argc, char** argv) {
    CPrintMonApp app(argc, argv, commandLine);
    return app.Run();
}

} // namespace inkora
