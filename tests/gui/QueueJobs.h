#pragma once

#include "engine/JobRecord.h"
#include "engine/PrintJob.h"

#include <QDateTime>
#include <string>
#include <vector>

namespace inkora::test {

// Job records for the queue tab's tests.
inline JobRecord QueueJob(std::uint64_t id, int status, bool inHotFolder = false) {
    JobRecord record;
    record.id = id;
    record.status = status;
    record.inHotFolder = inHotFolder;
    record.source = inHotFolder ? JobSource::HotFolder : JobSource::File;
    record.name = "/jobs/" + std::to_string(id) + ".prn";
    return record;
}

inline JobRecord EndedJob(std::uint64_t id, JobOutcome outcome, FailureReason reason = FailureReason::None) {
    JobRecord record = QueueJob(id, CPrintJob::kWaiting);
    record.outcome = outcome;
    record.reason = reason;
    return record;
}

// Ended jobs count..1, highest id first, as a history of that size lists them.
inline std::vector<JobRecord> History(std::uint64_t count) {
    std::vector<JobRecord> jobs;
    jobs.reserve(count);
    for (std::uint64_t id = count; id > 0; --id)
        jobs.push_back(EndedJob(id, id % 7 == 0 ? JobOutcome::Failed : JobOutcome::Printed,
                                id % 7 == 0 ? FailureReason::FileEnded : FailureReason::None));
    return jobs;
}

// A moment of the local day, as the table shows it.
inline JobRecord::Time LocalTime(int y, int mo, int d, int h, int mi, int s) {
    const qint64 ms = QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
    return JobRecord::Time(std::chrono::milliseconds(ms));
}

} // namespace inkora::test
