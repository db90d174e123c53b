#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace inkora {

class IPrintObserver;

// Whether the station takes jobs. It stops taking them while the white-ink keys stay armed for a white
// pass that nothing is printing (they could not be put back after a white pass, or at start after a pass
// that an ended process armed): under them any job would print its white planes only. While it is
// closed the monitor thread takes no queue or hot-folder job and the network server accepts no
// connection; both ask TakesJobs, which tries to put the keys back every kRetryInterval and opens once
// they are back. The operator is told once when it closes, with the reason, and the front end hears of
// every change (OnStationChanged). Any thread.
class CStationGate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kRetryInterval{5};

    // How the keys are put back and the clock the retries run on; tests replace both.
    struct Seams {
        std::function<bool(const std::string& parameterFile)> putBack;
        std::function<Clock::time_point()> now;
    };

    // parameterFile: the work folder's tyconfig.ini; observer may be null; empty seams take the real ones.
    CStationGate(std::string parameterFile, IPrintObserver* observer, Seams seams = {});

    // Before any job, with the program folder's lock held: puts back a white pass that this station armed
    // and never printed, and tells the operator once; closes when it cannot.
    void Recover();
    // After a white pass (or in its place): puts the keys back at their first-pass values; closes when it
    // cannot. False when closed.
    bool PutBackAfterPass();
    // True while jobs may start; while closed, puts the keys back when a retry is due.
    bool TakesJobs();
    // Why no job is taken, in the operator's language; empty while jobs are taken.
    std::string Reason() const;

private:
    // With m_mutex held: one try; opens on success.
    bool TryPutBack(std::unique_lock<std::mutex>& lock);
    void Close(std::unique_lock<std::mutex>& lock);

    std::string m_parameterFile;
    IPrintObserver* m_observer;
    Seams m_seams;
    mutable std::mutex m_mutex;
    std::string m_reason;          // empty while open
    Clock::time_point m_retryAt{}; // while closed: the next try
};

} // namespace inkora
