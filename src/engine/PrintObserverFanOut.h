#pragma once

#include "engine/PrintObserver.h"

#include <vector>

namespace inkora {

class CReportQueue;

// Hands each of the engine's reports to several observers, in the order they were added: the job
// registry first, so a job has its id before the window or the console hears of it. Observers are added
// before the engine reports anything; the calls then come from any thread, as IPrintObserver's do.
//
// Given a report queue (the registry's), the first observer is told at once and the others through the
// queue: in the same order, but an ended job only once its record is kept in the history. Without one,
// every observer is told at once.
class CPrintObserverFanOut : public IPrintObserver {
public:
    explicit CPrintObserverFanOut(CReportQueue* reports = nullptr) : m_reports(reports) {}

    // Null observers are ignored.
    void Add(IPrintObserver* observer);

    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) override;
    void OnOperatorMessage(const std::string& text) override;
    void OnOperatorNotice(const std::string& text) override;
    void OnJobAdded(const std::shared_ptr<CPrintJob>& job) override;
    void OnHeaderReceived(const RipHeader& header) override;
    void OnCurrentFolder(const std::string& folder) override;
    void AfterReports(std::function<void()> then) override;

private:
    // Calls call on the first observer now, and on the others in their turn.
    template <typename Call>
    void Tell(const std::shared_ptr<CPrintJob>& job, Call call, bool replaceable = false);

    CReportQueue* m_reports;
    std::vector<IPrintObserver*> m_observers;
};

} // namespace inkora
