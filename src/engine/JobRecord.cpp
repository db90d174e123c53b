/*
 * Gives each job source a fixed key and finds the source for a key, and words a record's state for
 * the job list: the status text while the job lives, its outcome once it has ended.
 */
#include "engine/JobRecord.h"

#include "engine/EnumKey.h"
#include "engine/PrintJob.h"

namespace inkora {

std::string_view JobSourceKey(JobSource source) {
    switch (source) {
    case JobSource::File:
        return "file";
    case JobSource::HotFolder:
        return "hotfolder";
    case JobSource::Network:
        return "network";
    case JobSource::CommandLine:
        return "commandline";
    }
    // Reached only for a value outside the four sources.
    return {};
}

std::optional<JobSource> JobSourceFromKey(std::string_view key) {
    return EnumFromKey(&JobSourceKey, key);
}

std::string JobStateText(const JobRecord& record) {
    switch (record.outcome) {
    case JobOutcome::None:
        return CPrintJob::StatusText(record.status);
    case JobOutcome::Printed:
        return CPrintJob::StatusText(CPrintJob::kFinished);
    case JobOutcome::Cancelled:
        return CPrintJob::StatusText(CPrintJob::kCancelled);
    case JobOutcome::Failed:
        break;
    }
    // A failure, or an outcome value not listed above, shows the failed status text, with ": " and
    // the reason added only when the reason has text.
    std::string text = CPrintJob::StatusText(CPrintJob::kFailed);
    if (const std::string reason = FailureReasonText(record.reason); !reason.empty())
        text += ": " + reason;
    return text;
}

} // namespace inkora
