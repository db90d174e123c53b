#include "engine/PrintObserverFanOut.h"

namespace inkora {

void CPrintObserverFanOut::Add(IPrintObserver* observer) {
    if (observer)
        m_observers.push_back(observer);
}

void CPrintObserverFanOut::OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) {
    for (IPrintObserver* observer : m_observers)
        observer->OnStatusChanged(job, copy);
}

void CPrintObserverFanOut::OnOperatorMessage(const std::string& text) {
    for (IPrintObserver* observer : m_observers)
        observer->OnOperatorMessage(text);
}

void CPrintObserverFanOut::OnOperatorNotice(const std::string& text) {
    for (IPrintObserver* observer : m_observers)
        observer->OnOperatorNotice(text);
}

void CPrintObserverFanOut::OnJobAdded(const std::shared_ptr<CPrintJob>& job) {
    for (IPrintObserver* observer : m_observers)
        observer->OnJobAdded(job);
}

void CPrintObserverFanOut::OnHeaderReceived(const RipHeader& header) {
    for (IPrintObserver* observer : m_observers)
        observer->OnHeaderReceived(header);
}

void CPrintObserverFanOut::OnCurrentFolder(const std::string& folder) {
    for (IPrintObserver* observer : m_observers)
        observer->OnCurrentFolder(folder);
}

} // namespace inkora
