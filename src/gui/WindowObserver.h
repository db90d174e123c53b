#pragma once

#include "engine/PrintObserver.h"

#include <mutex>

namespace inkora {

class CMainFrame;

// The window's side of the engine's reports. The printing threads call it; each call is queued to the UI
// thread and carried out there by the main frame, so no printing thread ever touches a widget. Whoever
// destroys the frame calls Detach first; reports after that are dropped. Outlives every thread that reports
// to it (the server's thread may report until the process ends).
class CWindowObserver : public IPrintObserver {
public:
    explicit CWindowObserver(CMainFrame* frame);

    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) override;
    void OnOperatorMessage(const std::string& text) override;
    void OnOperatorNotice(const std::string& text) override;
    void OnJobAdded(const std::shared_ptr<CPrintJob>& job) override;
    void OnHeaderReceived(const RipHeader& header) override;
    // The folder goes to the file browser panes only: a printing thread never changes the process's
    // current folder, which the UI thread may be using at that moment.
    void OnCurrentFolder(const std::string& folder) override;
    void OnStationChanged(const std::string& reason) override;

    // UI thread: no report reaches the frame from now on.
    void Detach();

private:
    template <typename Fn> void Post(Fn&& fn);

    std::mutex m_mutex; // held while posting, so Detach waits for a post in progress
    CMainFrame* m_frame;
};

} // namespace inkora
