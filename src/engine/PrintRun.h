#pragma once

#include "engine/JobOutcome.h"
#include "engine/LineSink.h"
#include "engine/PrintJob.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace inkora {

class CDriverLibrary;
class IPrintObserver;

// The printing state machine of one job that the driver accepted, the same for a print file and for a
// network stream. Between lines it obeys the job's requests: pause (PausePrint, status paused), resume
// (ResumePrint, status printing), cancel. It hands lines to the driver through one blank-line sink, reports
// every status change and every new progress percentage with the copy that prints, and ends the job with
// its outcome: AbortPrint first for a cancel, EndRipData in every case, then the outcome's status and one
// last report carrying the copy that was printing.
//
// Lives on the printing thread for the length of one job; the observer is called on that thread.
class CPrintRun {
public:
    enum class Step {
        Go,     // handle the next line
        Paused, // the job is paused: send nothing, ask again later
        Cancel, // the job was cancelled: call End(Cancelled)
    };

    // observer may be null; onResume runs after the driver has resumed the job (the network path restarts
    // the print control bar there).
    CPrintRun(const CDriverLibrary& driver, std::shared_ptr<CPrintJob> job, IPrintObserver* observer,
              std::function<void()> onResume = {});

    // Starts a copy (from 1): status printing, progress 0, reported.
    void BeginCopy(int copy);
    // Polls the job once and acts on what it asks for.
    Step Poll();
    // Holds while the job is paused, polling every kPausePoll; false when it is cancelled or stop() says so.
    bool AwaitGoAhead(const std::function<bool()>& stop = {});
    // The percentage of the current copy's lines handed to the driver; reported when it changes.
    void SetProgress(int percent);
    // The job's line counts over all copies: the lines in all (counting starts again at 0), then each line
    // handed to the driver. Kept on the job, not reported: the percentage paces the reports.
    void SetLinesTotal(std::int64_t total);
    void LinePrinted() { m_job->SetLinesPrinted(++m_lines); }
    CLineSink& Sink() { return m_sink; }
    // Ends the job as above; returns the outcome.
    JobOutcome End(JobOutcome outcome, FailureReason reason = FailureReason::None);

    // Ends a job that never got as far as its raster data (the printer refused it, the connection was
    // given up while it waited): its outcome and one report; the driver is not called.
    static void EndBeforeStart(const std::shared_ptr<CPrintJob>& job, IPrintObserver* observer,
                               JobOutcome outcome, FailureReason reason = FailureReason::None);

    static constexpr int kPausePollMs = 100;

private:
    void Report();

    const CDriverLibrary& m_driver;
    std::shared_ptr<CPrintJob> m_job;
    IPrintObserver* m_observer;
    std::function<void()> m_onResume;
    CLineSink m_sink;
    int m_copy = 0;
    std::int64_t m_lines = 0;
};

} // namespace inkora
