/*
 * Passes each engine report from a printing thread to the main frame. Every On method wraps the
 * frame call, with copies of its arguments, in a lambda, and Post queues that lambda to run on the
 * frame's thread. The mutex pairs Post with Detach: once Detach clears the pointer, later reports
 * are dropped rather than queued.
 */
#include "gui/WindowObserver.h"

#include "gui/MainFrame.h"

namespace inkora {

CWindowObserver::CWindowObserver(CMainFrame* frame) : m_frame(frame) {}

// The pointer is read and the call queued under one lock, so Detach cannot clear it between the
// check and the post.
template <typename Fn> void CWindowObserver::Post(Fn&& fn) {
    std::lock_guard lock(m_mutex);
    CMainFrame* frame = m_frame;
    if (!frame)
        return;
    QMetaObject::invokeMethod(
        frame, [frame, fn = std::forward<Fn>(fn)] { fn(*frame); }, Qt::QueuedConnection);
}

void CWindowObserver::Detach() {
    std::lock_guard lock(m_mutex);
    m_frame = nullptr;
}

void CWindowObserver::OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) {
    // The job's shared_ptr is captured by value, so the job stays alive until the queued call runs
    // on the UI thread.
    Post([job, copy](CMainFrame& frame) { frame.OnStatusChanged(job, copy); });
}

void CWindowObserver::OnOperatorMessage(const std::string& text) {
    Post([text](CMainFrame& frame) { frame.ShowOperatorMessage(text); });
}

void CWindowObserver::OnOperatorNotice(const std::string& text) {
    Post([text](CMainFrame& frame) { frame.ShowOperatorNotice(text); });
}

void CWindowObserver::OnJobAdded(const std::shared_ptr<CPrintJob>& job) {
    Post([job](CMainFrame& frame) { frame.AddPrintJob(job); });
}

void CWindowObserver::OnHeaderReceived(const RipHeader& header) {
    Post([header](CMainFrame& frame) { frame.ShowNetworkHeader(header); });
}

void CWindowObserver::OnCurrentFolder(const std::string& folder) {
    Post([folder](CMainFrame& frame) { frame.ShowCurrentFolder(folder); });
}

void CWindowObserver::OnStationChanged(const std::string& reason) {
    Post([reason](CMainFrame& frame) { frame.ShowStationState(reason); });
}

} // namespace inkora
