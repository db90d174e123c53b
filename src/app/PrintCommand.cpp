// inkora --print FILE: one job through the job processor on this thread, with a progress bar on a terminal.
// Exit codes: 0 printed to the end, 1 could not start, 2 ended by an error, 128 + the signal's number when
// SIGINT, SIGTERM or SIGHUP cancelled it (130, 143, 129).
#include "Modes.h"
#include "PrintingInstance.h"
#include "engine/DriverLibrary.h"
#include "engine/JobProcessor.h"
#include "engine/JobRegistry.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "engine/PrintObserverFanOut.h"
#include "engine/PrinterState.h"
#include "engine/StationGate.h"
#include "history/JobHistory.h"
#include "shell/ConsoleField.h"
#include "shell/LanguageText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace inkora {

namespace {

// The stop signals: each cancels the job as Ctrl+C does, so the driver always gets AbortPrint and
// EndRipData instead of the process dying between two calls.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first stop signal, set by the handler and read by the watcher thread: a lock-free atomic is both
// safe in a handler and ordered between threads, where a volatile flag would be a data race. The handler
// also writes to the eventfd the watcher blocks on (write is async-signal-safe), so nothing polls.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> g_wakeFd{-1};

void Wake(int fd) {
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void OnInterrupt(int signal) {
    const int savedErrno = errno; // the interrupted code may be about to look at it
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
    Wake(g_wakeFd);
    errno = savedErrno;
}

// Progress on standard error: a bar redrawn in place on a terminal, nothing otherwise (a pipe or a log file
// gets only the outcome lines).
class CConsoleProgress : public IPrintObserver {
public:
    CConsoleProgress() : m_terminal(::isatty(STDERR_FILENO) == 1) {}

    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) override {
        if (!m_terminal)
            return;
        const int percent = std::clamp(job->Progress(), 0, 100);
        char bar[41];
        for (int i = 0; i < 40; ++i)
            bar[i] = i < percent * 40 / 100 ? '#' : '.';
        bar[40] = '\0';
        std::fprintf(stderr, "\r%s %s %d/%d [%s] %3d%% %s   ", m_pass.c_str(), m_copyWord.c_str(), copy,
                     job->Copies(), bar, percent,
                     job->Status() == CPrintJob::kPaused ? m_pausedWord.c_str() : "");
        std::fflush(stderr);
        m_drawn = true;
    }
    void EndLine() {
        if (m_drawn)
            std::fputc('\n', stderr);
        m_drawn = false;
    }
    void SetPass(std::string pass) { m_pass = std::move(pass); }
    bool OnTerminal() const { return m_terminal; }

    // Kept for the outcome lines: a job that did not start is explained in one line of its own instead.
    void OnOperatorMessage(const std::string& text) override { m_messages.push_back(text); }
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    bool m_terminal;
    bool m_drawn = false;
    std::string m_pass = GetLanguageText("SYSTEM", "PrintPass", "printing");
    const std::string m_copyWord = GetLanguageText("SYSTEM", "PrintCopy", "copy");
    const std::string m_pausedWord = GetLanguageText("SYSTEM", "PrintPaused", "paused");
    std::vector<std::string> m_messages;
};

// Turns a stop signal into a cancel request of the running job; the job processor obeys at the next line.
// Without an eventfd (descriptors exhausted) the signals keep their default action and end the process at
// once.
class CInterruptWatch {
public:
    CInterruptWatch() {
        // Created once and never closed: a handler still running on another thread while the watch ends
        // must not write into a descriptor number that was closed and reused.
        if (g_wakeFd < 0)
            g_wakeFd = ::eventfd(0, EFD_CLOEXEC);
        if (g_wakeFd < 0)
            return;
        struct sigaction action {};
        action.sa_handler = &OnInterrupt;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            ::sigaction(kStopSignals[i], &action, &m_previous[i]);
        m_thread = std::thread([this] {
            for (;;) {
                std::uint64_t count = 0;
                if (::read(g_wakeFd, &count, sizeof count) < 0 && errno == EINTR)
                    continue;
                if (m_stop.load())
                    return;
                CancelIfInterrupted();
            }
        });
    }
    ~CInterruptWatch() {
        if (g_wakeFd < 0)
            return;
        m_stop.store(true);
        Wake(g_wakeFd);
        m_thread.join();
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            ::sigaction(kStopSignals[i], &m_previous[i], nullptr);
    }
    // A signal that came before the job cancels it at once.
    void Watch(std::shared_ptr<CPrintJob> job) {
        std::atomic_store(&m_job, std::move(job));
        CancelIfInterrupted();
    }

private:
    void CancelIfInterrupted() {
        if (g_signal.load() != 0)
            if (auto job = std::atomic_load(&m_job))
                job->Cancel();
    }

    struct sigaction m_previous[std::size(kStopSignals)]{};
    std::shared_ptr<CPrintJob> m_job;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Closes the job history as the command returns and says on standard error how many jobs it could not
// write; the exit code stays that of the job.
class CHistoryCloser {
public:
    explicit CHistoryCloser(CJobHistory& history) : m_history(history) {}
    ~CHistoryCloser() {
        if (const std::size_t lost = m_history.Close(); lost > 0)
            std::fprintf(stderr, "inkora: %s\n", m_history.NotWrittenText(lost).c_str());
    }
    CHistoryCloser(const CHistoryCloser&) = delete;
    CHistoryCloser& operator=(const CHistoryCloser&) = delete;

private:
    CJobHistory& m_history;
};

// The one-line reason of a job that did not start for a reason of the command's own; empty otherwise. The
// window's message for a library that cannot be loaded spans two lines and omits the loader's reason, so the
// command line says it in one line of its own.
std::string Reason(CJobProcessor::Outcome outcome, const std::string& file, const CJobProcessor& processor) {
    using Outcome = CJobProcessor::Outcome;
    const std::string& printerDll = processor.PrinterDll();
    switch (outcome) {
    case Outcome::FileUnreadable:
        return "cannot print " + file + ": " + PrintFileFaultText(PrintFileFault::Unreadable);
    case Outcome::NotPrintFile:
        return "cannot print " + file + ": " + PrintFileFaultText(processor.LastFault());
    case Outcome::TooLarge:
        return "cannot print " + file + ": its lines are too long for the printer driver with this layout";
    case Outcome::LibraryNotLoadable: {
        const CDriverLibrary library(printerDll);
        std::string why = library.Error(); // the loader's text names the file again
        if (why.starts_with(library.Path() + ": "))
            why.erase(0, library.Path().size() + 2);
        return "the printer driver library " + library.Path() + " cannot be loaded: " + why;
    }
    default:
        return {};
    }
}

} // namespace

int RunPrintCommand(const CCommandLine& commandLine) {
    CPrintingInstance instance(commandLine.appDir);
    if (!instance.StartOnConsole())
        return 1;
    const CAppSettings& settings = instance.Settings();
    if (const std::string problem = settings.Problem(false); !problem.empty()) {
        std::fprintf(stderr, "inkora: %s\n", ConsoleText(problem).c_str());
        return 1;
    }

    // A white pass that an ended process armed and never printed is put back before this file prints:
    // under its settings the file would print white only.
    CConsoleProgress recovery;
    CStationGate gate(settings.ParameterFile(), &recovery);
    gate.Recover();
    if (!gate.TakesJobs()) {
        std::fprintf(stderr, "inkora: %s\n",
                     FormatText(GetLanguageText("SERVICE", "WhitePassNotPrinting",
                                                "%1: the white-ink settings cannot be put back to the first "
                                                "pass (Count=0 and nu=1 in section UV); under them the file "
                                                "would print white only, so it is not printed"),
                                {settings.ParameterFile()})
                         .c_str());
        return 1;
    }
    for (const std::string& message : recovery.Messages())
        std::fprintf(stderr, "inkora: %s\n", message.c_str());

    CConsoleProgress progress;
    // The job registry hears of the job first: it gives the job its id (above the history's) and records
    // every change in the work folder's job history, whose problems go to standard error.
    const auto history = CJobHistory::ForWorkFolder(settings, [](const std::string& text) {
        std::fprintf(stderr, "inkora: %s\n", ConsoleText(text).c_str());
    });
    const CHistoryCloser closeHistory(*history); // after everything below that records into it
    CJobRegistry registry;
    registry.SetHistory(history.get());
    CPrintObserverFanOut observers;
    observers.Add(&registry);
    observers.Add(&progress);
    CPrinterState printerState;
    CInterruptWatch interrupt;
    const std::string& file = commandLine.file;
    auto last = std::make_shared<CPrintJob>(file, commandLine.copies); // the job of the pass that ran last
    last->SetSource(JobSource::CommandLine);
    registry.Register(last);
    // The white pass prints at once, inside Process, as a pass of the same job that Ctrl+C cancels too.
    CJobProcessor processor(settings.m_strPrinterDll, settings.ParameterFile(), &observers, printerState,
                            nullptr, {}, [&](const std::shared_ptr<CPrintJob>& first) {
                                progress.EndLine();
                                if (progress.OnTerminal())
                                    std::fprintf(stderr, "inkora: %s\n",
                                                 ConsoleText(first->GetStatusLine()).c_str());
                                progress.SetPass(GetLanguageText("SYSTEM", "WhitePass", "white pass"));
                                last = std::make_shared<CPrintJob>(first->Path(), first->Copies());
                                last->SetId(first->Id());
                                last->SetSource(JobSource::CommandLine);
                                registry.Register(last);
                                interrupt.Watch(last);
                                return last;
                            });

    const auto job = last;
    interrupt.Watch(job);
    const auto outcome =
        processor.Process(job, commandLine.xCount, commandLine.xGap, commandLine.copies, commandLine.yGap);
    progress.EndLine();
    // The printer's refusal is the job's own failure; the other reasons why a job did not start are the
    // command's.
    if (!CJobProcessor::Started(outcome)) {
        const std::string why = job->HasEnded() ? job->GetReasonString() : Reason(outcome, file, processor);
        std::fprintf(stderr, "inkora: %s\n", ConsoleText(why).c_str());
        if (!job->HasEnded()) {
            // Recorded as what happened to it: it failed before it started.
            job->End(JobOutcome::Failed, CJobProcessor::NotStartedReason(outcome));
            registry.OnStatusChanged(job, 1);
        }
        return 1;
    }
    // What the processor told the operator about a job that started (the white pass, its settings).
    for (const std::string& message : progress.Messages())
        std::fprintf(stderr, "inkora: %s\n", ConsoleText(message).c_str());
    if (last->Outcome() != JobOutcome::Printed) {
        if (last->Failure() != FailureReason::WhitePassWithdrawn) // the message above said so
            std::fprintf(stderr, "inkora: %s\n", ConsoleText(last->GetStatusLine()).c_str());
        // Only a stop signal cancels a job here: 128 + its number, as a shell reports it.
        return last->Outcome() == JobOutcome::Cancelled ? 128 + g_signal.load() : 2;
    }
    if (outcome == CJobProcessor::Outcome::WhitePassLost)
        return 2; // the white pass could not be armed; the message above said why
    if (progress.OnTerminal())
        std::fprintf(stderr, "inkora: %s\n", ConsoleText(last->GetStatusLine()).c_str());
    return 0;
}

} // namespace inkora
