#pragma once

#include <QIcon>

namespace inkora {

// The toolbar's own icon set, drawn at run time so that it scales cleanly: open, print, print settings,
// stop and pause. Unknown ids give an empty icon.
QIcon ToolbarIcon(int commandId);

} // namespace inkora
