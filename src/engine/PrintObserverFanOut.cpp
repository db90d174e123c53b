/*
 * Forwards each engine report to every added observer in the order they were added. With a report
 * queue, the first observer is called on the reporting thread and the rest run later as one
 * callable posted to the queue, tied to the job for job reports; without a queue every observer is
 * called at once. OnOperatorNotice always calls all of them directly.
 */
#include "engine/PrintObserverFanOut.h"

#include "engine/ReportQueue.h"

namespace inkora {

void CPrintObserverFanOut::Add(IPrintObserver* observer) {
    if (observer)
        m_observers.push_back(observer);
}

template <typename Call>
void CPrintObserverFanOut::Tell(const std::shared_ptr<CPrintJob>& job, Call call, bool replaceable) {
    // With no observers nothing is called or posted.
    if (m_observers.empty())
        return;
    if (!m_reports) {
        for (IPrintObserver* observer : m_observers)
            call(*observer);
        return;
    }
    // The first observer (the registry) runs now, so it has handled the report before the others
    // see it.
    call(*m_observers.front());
    if (m_observers.size() == 1)
        return;
    // The lambda keeps this and a copy of call, so the fan-out and its observer list must outlive
    // the queued callable.
    auto later = [this, call] {
        for (auto it = std::next(m_observers.begin()); it != m_observers.end(); ++it)
            call(**it);
    };
    // Job reports go through PostAbout with the job; only status changes pass replaceable as true.
    if (job)
        m_reports->PostAbout(job, std::move(later), replaceable);
    else
        m_reports->Post(std::move(later));
}

void CPrintObserverFanOut::OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) {
    Tell(
        job, [job, copy](IPrintObserver& observer) { observer.OnStatusChanged(job, copy); }, true);
}

void CPrintObserverFanOut::OnOperatorMessage(const std::string& text) {
    Tell(nullptr, [text](IPrintObserver& observer) { observer.OnOperatorMessage(text); });
}

void CPrintObserverFanOut::OnOperatorNotice(const std::string& text) {
    // Notices skip the queue: every observer is told at once, in order.
    for (IPrintObserver* observer : m_observers)
        observer->OnOperatorNotice(text);
}

void CPrintObserverFanOut::OnJobAdded(const std::shared_ptr<CPrintJob>& job) {
    Tell(job, [job](IPrintObserver& observer) { observer.OnJobAdded(job); });
}

void CPrintObserverFanOut::OnHeaderReceived(const RipHeader& header) {
    Tell(nullptr, [header](IPrintObserver& observer) { observer.OnHeaderReceived(header); });
}

void CPrintObserverFanOut::OnCurrentFolder(const std::string& folder) {
    Tell(nullptr, [folder](IPrintObserver& observer) { observer.OnCurrentFolder(folder); });
}

void CPrintObserverFanOut::AfterReports(std::function<void()> then) {
    // Then waits behind the reports already posted, or runs at once without a queue.
    if (m_reports)
        m_reports->Post(std::move(then));
    else
        then();
}

} // namespace inkora
