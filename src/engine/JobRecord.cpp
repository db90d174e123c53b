#include "engine/JobRecord.h"

#include "engine/PrintJob.h"

namespace inkora {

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
    std::string text = CPrintJob::StatusText(CPrintJob::kFailed);
    if (const std::string reason = FailureReasonText(record.reason); !reason.empty())
        text += ": " + reason;
    return text;
}

} // namespace inkora
