#pragma once

#include "engine/FileIdentity.h"
#include "engine/JobOutcome.h"

#include <memory>
#include <optional>
#include <string>

namespace inkora {

class CPrintJob;

// What the hot folder needs from the printer controller: a place in the queue for each new job and a way
// to print one job now. Called on the monitor thread during a hot folder pass.
class IHotFolderHost {
public:
    // How printing a hot-folder file went.
    struct Printed {
        enum class Result {
            NotStarted,  // could not start (the job keeps its status) or the controller is stopping
            Ended,       // reached the driver and ended: normally, by cancel or by a driver error
            Failed,      // reached the driver but failed in a way printing it again unchanged cannot mend
            Unprintable, // can never print: not a print file, or no raster data; the job ended failed
        } result = Result::NotStarted;
        std::optional<FileIdentity> file;            // the file that was opened, kept from its open
        FailureReason failure = FailureReason::None; // NotStarted: why, when the job has not ended
        std::string reason;                          // Unprintable: why, in the operator's language
    };

    virtual ~IHotFolderHost() = default;
    // Appends the job to the queue and shows it to the front end.
    virtual void QueueHotFolderJob(const std::shared_ptr<CPrintJob>& job) = 0;
    // True while a queue job waits to print: queue jobs go first, so a pass gives way before its next file.
    virtual bool QueueWaiting() const = 0;
    // Prints the job once with its own copies, without tiling or gaps, when the printer is free (with its
    // white-ink second pass, if the mode asks for one).
    virtual Printed PrintHotFolderJob(const std::shared_ptr<CPrintJob>& job, bool retry) = 0;
};

} // namespace inkora
