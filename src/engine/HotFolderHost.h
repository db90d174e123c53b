#pragma once

#include <memory>

namespace inkora {

class CPrintJob;

// What the hot folder needs from the printer controller: a place in the queue for each new job and a way
// to print one job now. Called on the monitor thread during a hot folder pass.
class IHotFolderHost {
public:
    virtual ~IHotFolderHost() = default;
    // Appends the job to the queue and shows it to the front end.
    virtual void QueueHotFolderJob(const std::shared_ptr<CPrintJob>& job) = 0;
    // Prints the job once with its own copies, without tiling or gaps, when the printer is free. True when
    // it reached the driver and ended (normally, by cancel or by a driver error); false when it could not
    // start (the job then keeps its status) or the controller is stopping.
    virtual bool PrintHotFolderJob(const std::shared_ptr<CPrintJob>& job, bool retry) = 0;
};

} // namespace inkora
