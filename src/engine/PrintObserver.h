#pragma once

#include "engine/RipHeader.h"

#include <functional>
#include <memory>
#include <string>

namespace inkora {

class CPrintJob;

// What the engine reports to its front end (the window, the headless service, the command line, tests).
// Every call may come from any thread: the window's implementation hops to the UI thread itself; the
// engine never waits for it. The default bodies do nothing.
class IPrintObserver {
public:
    virtual ~IPrintObserver() = default;

    // A job's status or progress changed; copy counts from 1.
    virtual void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy);
    // A message the operator must read (the window shows a message box, the command line prints it).
    virtual void OnOperatorMessage(const std::string& text);
    // A message about unattended work (a hot-folder file that could not be printed or filed away): the
    // window shows it without waiting for a click. By default it is an operator message.
    virtual void OnOperatorNotice(const std::string& text);
    // A job entered the queue or the network server.
    virtual void OnJobAdded(const std::shared_ptr<CPrintJob>& job);
    // A network job's header arrived.
    virtual void OnHeaderReceived(const RipHeader& header);
    // The hot folder made a folder the current one.
    virtual void OnCurrentFolder(const std::string& folder);
    // Runs then once what was reported so far has gone out: an ended job's end only goes out once its
    // record is kept in the history. The default runs it at once; otherwise it may run on another thread,
    // and must not wait.
    virtual void AfterReports(std::function<void()> then);
    // The station stopped taking jobs, for the reason given, or (an empty reason) takes them again.
    virtual void OnStationChanged(const std::string& reason);
};

inline void IPrintObserver::OnStatusChanged(const std::shared_ptr<CPrintJob>&, int) {}
inline void IPrintObserver::OnOperatorMessage(const std::string&) {}
inline void IPrintObserver::OnOperatorNotice(const std::string& text) {
    OnOperatorMessage(text);
}
inline void IPrintObserver::OnJobAdded(const std::shared_ptr<CPrintJob>&) {}
inline void IPrintObserver::OnHeaderReceived(const RipHeader&) {}
inline void IPrintObserver::OnCurrentFolder(const std::string&) {}
inline void IPrintObserver::AfterReports(std::function<void()> then) {
    then();
}
inline void IPrintObserver::OnStationChanged(const std::string&) {}

} // namespace inkora
