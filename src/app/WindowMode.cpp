// The window mode of inkora-window: the Qt application object runs the window until the operator closes it.
#include "Modes.h"
#include "PrintMonApp.h"

#include <sys/prctl.h>

namespace inkora {

bool HasWindow() {
    return true;
}

int RunWindow(const CCommandLine& commandLine, int argc, char** argv) {
    // inkora starts this executable in its own process; the process keeps the name the operator started,
    // so that tools that find processes by name (pgrep -x, killall) still find the station.
    ::prctl(PR_SET_NAME, "inkora");
    CPrintMonApp app(argc, argv, commandLine);
    return app.Run();
}

} // namespace inkora
