// The virtual printer's setting library in a build without the window: there is no dialog to show; the
// settings are edited in the [VirtualPrinter] section of the work folder's Inkora.ini.
#define INKORA_DRIVER_EXPORTS
#include "engine/DriverApi.h"
#include "shell/Trace.h"

extern "C" int SettingDialog(void*) {
    INKORA_TRACE("built without a window: edit [VirtualPrinter] in the work folder's Inkora.ini instead");
    return 0;
}
