#pragma once

#include "engine/JobRecordObserver.h"

#include <memory>

namespace inkora {

class CQueueModel;

// Hands the engine's job records to the queue tab's model on the UI thread. Called on any thread; it only
// gathers the record and, when none was waiting yet, queues one call to the UI thread
// (QMetaObject::invokeMethod, Qt::QueuedConnection), which hands over everything gathered by then. A record
// replaces one of the same job still waiting, so a job that reports every percent costs the window one
// update per pass of the event loop, not one per report, and the reporting thread never waits on the UI.
// Whoever destroys the model calls Detach first (UI thread); records after that are dropped. Outlives every
// thread that reports to it.
class CQueueObserver : public IJobRecordObserver {
public:
    explicit CQueueObserver(CQueueModel* model);
    ~CQueueObserver() override;

    void OnJobRecord(const JobRecord& record) override;
    void Detach();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared; // also held by the queued calls, which may run after this is gone
};

} // namespace inkora
