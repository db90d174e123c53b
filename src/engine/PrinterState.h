#pragma once

#include <atomic>

namespace inkora {

// Process-wide printer state shared across threads without locks:
// - printer idle: true while nothing prints; the job processor and the print server clear it while they
//   drive the printer (the window enables Print settings only while it is set);
// - USB online: the printer's USB device is believed present (set by the window's probe and device
//   notifications); while set, the print control bar takes part in each job.
// One instance, owned by the front end and handed to the engine's objects.
class CPrinterState {
public:
    std::atomic<bool> printerIdle{true};
    std::atomic<bool> usbOnline{false};
};

} // namespace inkora
