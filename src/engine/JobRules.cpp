/*
 * Decides from a job's record alone which role it plays and whether it can take an action. RoleOf
 * sorts the record into exactly one role by an ordered series of tests. RefusalOf switches on that
 * role: it allows the actions the role permits, and otherwise returns a refusal whose text
 * explains why, handing queue and printer jobs to QueueJobRefusal for the leftover cases. Offers
 * adds what a view knows about neighbouring waiting jobs, so a move is offered only where it would
 * change something.
 */
#include "engine/JobRules.h"

#include "engine/PrintJob.h"

namespace inkora {

namespace {

// Each refusal pairs a language-file key with its English fallback, and the key is used as
// written: kNetwork, for instance, is looked up as NotQueued.
constexpr JobRefusal kEnded{"Ended", "Job %1 has ended."};
constexpr JobRefusal kNotEnded{"NotEnded", "Job %1 has not ended: only an ended job can be printed again."};
constexpr JobRefusal kNetwork{"NotQueued", "Job %1 is a network job: it can only be cancelled."};
constexpr JobRefusal kPrinting{"Printing", "Job %1 is printing: it can only be cancelled."};
constexpr JobRefusal kHoldNotWaiting{"HoldNotWaiting",
                                     "Job %1 is not waiting: only a waiting job can be held."};
constexpr JobRefusal kNotHeld{"ReleaseNotHeld", "Job %1 is not held."};
constexpr JobRefusal kMoveNotWaiting{"MoveNotWaiting",
                                     "Job %1 is not waiting: only a waiting job can be moved."};
constexpr JobRefusal kNotPrinting{"PauseNotPrinting",
                                  "Job %1 is not printing: only a printing job can be paused."};
constexpr JobRefusal kNotPaused{"ResumeNotPaused", "Job %1 is not paused: only a paused job can be resumed."};
constexpr JobRefusal kHotFolderFile{"HotFolderFile",
                                    "%1 waits in the hot folder: it can only be held or released."};
constexpr JobRefusal kFileNotWaiting{"FileNotWaiting", "%1 no longer waits in the hot folder."};
constexpr JobRefusal kFileNotHeld{"FileNotHeld", "%1 is not held."};
constexpr JobRefusal kNetworkReprint{
    "NetworkReprint", "Job %1 came over the network: its data was not kept, so it cannot be printed again."};
// The only refusal that uses %2, which the header defines as the job's name.
constexpr JobRefusal kFileGone{"FileGone", "The file of job %1 no longer exists: %2"};

// The queue-order actions: a WaitingInQueue job accepts all three, and Offers additionally checks
// for a waiting neighbour in the direction of the move.
bool IsMove(JobAction action) {
    return action == JobAction::Up || action == JobAction::Down || action == JobAction::Top;
}

// A job of the queue (waiting, held or on the printer): what it can take besides what its role allows.
std::optional<JobRefusal> QueueJobRefusal(JobRole role, JobAction action) {
    // Reached only after the caller has already allowed its role's own actions, so every case here
    // is a refusal. Reprint on any live job gives kNotEnded, and Release on a printing job gives
    // kNotHeld. For Hold and the moves, a held job is refused as not waiting, while Printing,
    // Paused and NextForPrinter jobs all get kPrinting.
    switch (action) {
    case JobAction::Reprint:
        return kNotEnded;
    case JobAction::Release:
        return kNotHeld;
    case JobAction::Pause:
        return kNotPrinting;
    case JobAction::Resume:
        return kNotPaused;
    case JobAction::Hold:
        return role == JobRole::HeldInQueue ? kHoldNotWaiting : kPrinting;
    default:
        return role == JobRole::HeldInQueue ? kMoveNotWaiting : kPrinting;
    }
}

} // namespace

// The tests run in order and the first match wins. An ended record is Ended whatever else it says,
// and a hot-folder record takes a file role before its status is looked at.
JobRole RoleOf(const JobRecord& record) {
    if (record.HasEnded())
        return JobRole::Ended;
    const bool held = record.status == CPrintJob::kHeld;
    if (record.inHotFolder)
        return held ? JobRole::HeldFile : JobRole::WaitingFile;
    if (record.status == CPrintJob::kPaused)
        return JobRole::Paused;
    // Any status other than held, paused or waiting counts as on the printer, so a network job in
    // such a status is Printing, not Network.
    if (!held && record.status != CPrintJob::kWaiting)
        return JobRole::Printing;
    // Held, a network job is given up: it never waits in the queue to be released.
    if (record.source == JobSource::Network)
        return JobRole::Network;
    if (held)
        return JobRole::HeldInQueue;
    // inHand splits waiting queue jobs: one the station has already taken becomes NextForPrinter,
    // which accepts only Cancel.
    return record.inHand ? JobRole::NextForPrinter : JobRole::WaitingInQueue;
}

std::optional<JobRefusal> RefusalOf(const JobRecord& record, JobAction action, bool fileKept) {
    const JobRole role = RoleOf(record);
    switch (role) {
    case JobRole::Ended:
        if (action != JobAction::Reprint)
            return kEnded;
        // Source is tested before fileKept, so an ended network job gets kNetworkReprint even when
        // its file is still there.
        if (record.source == JobSource::Network)
            return kNetworkReprint;
        if (!fileKept)
            return kFileGone;
        return std::nullopt;
    case JobRole::WaitingFile:
    case JobRole::HeldFile:
        // Hold on a held file gives kFileNotWaiting and Release on a waiting file gives
        // kFileNotHeld; any other action, Cancel included, gives kHotFolderFile.
        if (action == JobAction::Hold)
            return role == JobRole::WaitingFile ? std::nullopt : std::optional(kFileNotWaiting);
        if (action == JobAction::Release)
            return role == JobRole::HeldFile ? std::nullopt : std::optional(kFileNotHeld);
        return kHotFolderFile;
    case JobRole::Network:
        if (action == JobAction::Cancel)
            return std::nullopt;
        return action == JobAction::Reprint ? kNotEnded : kNetwork;
    case JobRole::Printing:
    case JobRole::Paused:
        // Pause is allowed only while printing and Resume only while paused. The swapped pair
        // falls through to QueueJobRefusal, which gives kNotPaused for Resume on a printing job
        // and kNotPrinting for Pause on a paused one.
        if (action == JobAction::Cancel ||
            action == (role == JobRole::Paused ? JobAction::Resume : JobAction::Pause))
            return std::nullopt;
        // A network job on the printer is still told apart: it never joins the queue.
        if (record.source == JobSource::Network && action != JobAction::Reprint &&
            action != JobAction::Pause && action != JobAction::Resume)
            return kNetwork;
        return QueueJobRefusal(role, action);
    case JobRole::NextForPrinter:
        if (action == JobAction::Cancel)
            return std::nullopt;
        return QueueJobRefusal(role, action);
    case JobRole::WaitingInQueue:
        if (action == JobAction::Cancel || action == JobAction::Hold || IsMove(action))
            return std::nullopt;
        return QueueJobRefusal(role, action);
    case JobRole::HeldInQueue:
        if (action == JobAction::Cancel || action == JobAction::Release)
            return std::nullopt;
        return QueueJobRefusal(role, action);
    }
    // A role outside the listed ones refuses nothing.
    return std::nullopt;
}

// The refusal is checked first, so a refused move is never offered even when a neighbour waits.
// Top, like Up, needs only one waiting job above. For example, a WaitingInQueue job with
// waitingAbove false and waitingBelow true is offered Down but neither Up nor Top.
bool Offers(const JobRecord& record, JobAction action, const JobPlace& place) {
    if (RefusalOf(record, action, place.fileKept))
        return false;
    switch (action) {
    case JobAction::Up:
    case JobAction::Top:
        return place.waitingAbove;
    case JobAction::Down:
        return place.waitingBelow;
    default:
        return true;
    }
}

} // namespace inkora
