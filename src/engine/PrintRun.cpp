/*
 * Drives one accepted job through the driver. BeginCopy opens each copy, and Poll or AwaitGoAhead
 * runs between lines to turn the job's pause, resume and cancel requests into driver calls. End
 * closes the job; EndBeforeStart closes one that never reached the driver. Every status change
 * goes out through Report, tagged with the copy in hand.
 */
#include "engine/PrintRun.h"

#include "engine/DriverLibrary.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace inkora {

CPrintRun::CPrintRun(const CDriverLibrary& driver, std::shared_ptr<CPrintJob> job, IPrintObserver* observer,
                     std::function<void()> onResume)
    : m_driver(driver), m_job(std::move(job)), m_observer(observer), m_onResume(std::move(onResume)),
      m_sink(driver) {}

void CPrintRun::BeginCopy(int copy) {
    m_copy = copy;
    m_job->SetStatus(CPrintJob::kPrinting);
    m_job->SetProgress(0);
    Report();
}

CPrintRun::Step CPrintRun::Poll() {
    switch (m_job->PollControl()) {
    case CPrintJob::kPauseRequest:
        // Told once, however long the pause.
        if (m_job->Status() != CPrintJob::kPaused) {
            m_driver.PausePrint();
            m_job->SetStatus(CPrintJob::kPaused);
            Report();
        }
        return Step::Paused;
    case CPrintJob::kCancelRequest:
        return Step::Cancel;
    case CPrintJob::kResumeRequest:
        // The resume request stays set until the next request; only the first poll after a pause acts.
        if (m_job->Status() != CPrintJob::kPrinting) {
            if (m_onResume)
                m_onResume();
            m_driver.ResumePrint();
            m_job->SetStatus(CPrintJob::kPrinting);
            Report();
        }
        return Step::Go;
    default:
        return Step::Go;
    }
}

bool CPrintRun::AwaitGoAhead(const std::function<bool()>& stop) {
    for (;;) {
        // A null stop is never called. Stop is checked before each poll, so a stop that is already
        // true returns false without reading the job's pending request.
        if (stop && stop())
            return false;
        switch (Poll()) {
        case Step::Go:
            return true;
        case Step::Cancel:
            return false;
        case Step::Paused:
            std::this_thread::sleep_for(std::chrono::milliseconds(kPausePollMs));
            break;
        }
    }
}

void CPrintRun::SetProgress(int percent) {
    // Only a changed value reaches the job and the observer, so calling this after every line
    // reports at most once per percentage step.
    if (percent == m_job->Progress())
        return;
    m_job->SetProgress(percent);
    Report();
}

void CPrintRun::SetLinesTotal(std::int64_t total) {
    m_lines = 0;
    m_job->SetLinesPrinted(0);
    m_job->SetLinesTotal(total);
}

JobOutcome CPrintRun::End(JobOutcome outcome, FailureReason reason) {
    if (outcome == JobOutcome::Cancelled)
        m_driver.AbortPrint();
    m_driver.EndRipData();
    m_job->End(outcome, reason);
    Report();
    return outcome;
}

void CPrintRun::EndBeforeStart(const std::shared_ptr<CPrintJob>& job, IPrintObserver* observer,
                               JobOutcome outcome, FailureReason reason) {
    job->End(outcome, reason);
    if (observer)
        observer->OnStatusChanged(job, 1);
}

void CPrintRun::Report() {
    // m_copy is 0 until BeginCopy runs, so an earlier report says copy 1, as EndBeforeStart does.
    if (m_observer)
        m_observer->OnStatusChanged(m_job, std::max(m_copy, 1));
}

} // namespace inkora
