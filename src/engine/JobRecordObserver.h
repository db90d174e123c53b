#pragma once

namespace inkora {

struct JobRecord;

// Told of every change of a job's record: when it is queued, starts, changes status or progress, and
// ends. Called on the thread that changed the job (monitor, server or UI thread); an implementation that
// needs another thread hops there itself and never makes the caller wait.
class IJobRecordObserver {
public:
    virtual ~IJobRecordObserver() = default;
    virtual void OnJobRecord(const JobRecord& record) = 0;
};

} // namespace inkora
