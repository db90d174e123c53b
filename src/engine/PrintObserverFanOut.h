#pragma once

#include "engine/PrintObserver.h"

#include <vector>

namespace inkora {

// Hands each of the engine's reports to several observers, in the order they were added: the job
// registry first, so a job has its id before the window or the console hears of it. Observers are added
// before the engine reports anything; the calls then come from any thread, as IPrintObserver's do.
class CPrintObserverFanOut : public IPrintObserver {
public:
    // Null observers are ignored.
    void Add(IPrintObserver* observer);

    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) override;
    void OnOperatorMessage(const std::string& text) override;
    void OnOperatorNotice(const std::string& text) override;
    void OnJobAdded(const std::shared_ptr<CPrintJob>& job) override;
    void OnHeaderReceived(const RipHeader& header) override;
    void OnCurrentFolder(const std::string& folder) override;

private:
    std::vector<IPrintObserver*> m_observers;
};

} // namespace inkora
