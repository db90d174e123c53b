/*
 * Collects the engine's job records from reporting threads into a shared pending list and delivers
 * them in batches on the UI thread. OnJobRecord adds or replaces a record under the mutex and
 * posts Deliver only when the list goes from empty to one record; Deliver empties the list under
 * the lock and hands it to the model outside it.
 */
#include "gui/QueueObserver.h"

#include "engine/JobRecord.h"
#include "gui/QueueModel.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace inkora {

struct CQueueObserver::Shared {
    std::mutex mutex; // guards both members; held while posting, so Detach waits for a post in progress
    CQueueModel* model;
    std::vector<JobRecord> pending;

    // UI thread.
    void Deliver() {
        std::vector<JobRecord> records;
        CQueueModel* target;
        {
            std::lock_guard lock(mutex);
            records.swap(pending);
            target = model;
        }
        if (target)
            target->OnRecords(records);
    }
};

CQueueObserver::CQueueObserver(CQueueModel* model) : m_shared(std::make_shared<Shared>()) {
    m_shared->model = model;
}

CQueueObserver::~CQueueObserver() {
    Detach();
}

void CQueueObserver::OnJobRecord(const JobRecord& record) {
    std::lock_guard lock(m_shared->mutex);
    CQueueModel* model = m_shared->model;
    if (!model)
        return;
    auto& pending = m_shared->pending;
    const auto same = std::find_if(pending.begin(), pending.end(), [&](const JobRecord& r) {
        // An id-less record matches only an id-less pending record with the same name.
        return record.id != 0 ? r.id == record.id : r.id == 0 && r.name == record.name;
    });
    if (same != pending.end()) {
        *same = record;
        return;
    }
    pending.push_back(record);
    // A non-empty list already has a Deliver queued, which will carry this record too.
    if (pending.size() == 1)
        QMetaObject::invokeMethod(
            model, [shared = m_shared] { shared->Deliver(); }, Qt::QueuedConnection);
}

void CQueueObserver::Detach() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->model = nullptr;
    // A Deliver still queued after this finds no model and no records.
    m_shared->pending.clear();
}

} // namespace inkora
