// inkora --headless: the print service (queue, hot folder, network print server and job registry) without
// a window. One line per job state change goes to standard output, a failed job's with its reason; SIGINT or
// SIGTERM stops taking work, lets the running job end and exits 0, or 1 when the job history could not
// keep every job (said on standard error).
#include "Modes.h"
#include "PrintingInstance.h"
#include "engine/ControlServer.h"
#include "engine/LayoutSettings.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "engine/PrintService.h"
#include "engine/PrinterState.h"
#include "history/JobHistory.h"
#include "shell/ConsoleField.h"
#include "shell/LanguageText.h"

#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace inkora {

namespace {

// Prints a job's line when its status or copy changes (not at every percent), and operator messages on
// standard error. Called from the monitor and server threads.
class CConsoleObserver : public IPrintObserver {
public:
    // parameterFile: named when the station takes jobs again.
    explicit CConsoleObserver(std::string parameterFile) : m_parameterFile(std::move(parameterFile)) {}

    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) override {
        std::lock_guard lock(m_mutex);
        const std::pair<int, int> state{job->Status(), copy};
        auto [it, added] = m_last.try_emplace(job.get(), state);
        if (!added && it->second == state)
            return;
        it->second = state;
        Print(*job, copy);
        // A job that has ended says nothing more (a failed hot-folder job that is tried again starts anew).
        if (job->HasEnded() || state.first == CPrintJob::kHeld)
            m_last.erase(it);
    }
    void OnJobAdded(const std::shared_ptr<CPrintJob>& job) override {
        std::lock_guard lock(m_mutex);
        m_last[job.get()] = {job->Status(), 1};
        Print(*job, 1);
    }
    void OnOperatorMessage(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        std::fprintf(stderr, "inkora: %s\n", ConsoleText(text).c_str());
    }
    // Why the station stopped taking jobs was its operator message; that it takes them again is a line too.
    void OnStationChanged(const std::string& reason) override {
        if (reason.empty())
            OnOperatorMessage(
                FormatText(GetLanguageText(
                               "SERVICE", "StationOpen",
                               "%1: the white-ink settings are back at the first pass; jobs are taken again"),
                           {m_parameterFile}));
    }

private:
    void Print(CPrintJob& job, int copy) {
        std::printf("%s\t%s\tcopy %d\t%d%%\n", ConsoleField(job.Path()).c_str(),
                    ConsoleField(job.GetStatusLine()).c_str(), copy, job.Progress());
        std::fflush(stdout);
    }

    std::mutex m_mutex;
    const std::string m_parameterFile;
    // Jobs are told apart by identity only; an address reused by a later job just prints its first line.
    std::map<const CPrintJob*, std::pair<int, int>> m_last;
};

} // namespace

int RunHeadlessService(const CCommandLine& commandLine) {
    CPrintingInstance instance(commandLine.appDir);
    if (!instance.StartOnConsole())
        return 1;
    const CAppSettings& settings = instance.Settings();
    if (const std::string problem = settings.Problem(true); !problem.empty()) {
        std::fprintf(stderr, "inkora: %s\n", ConsoleText(problem).c_str());
        return 1;
    }

    // Block the stop signals before any thread starts, so every thread inherits the mask and only
    // sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CConsoleObserver observer(settings.ParameterFile());
    // Opened before the service, which records into it until it stops; its problems go to standard error.
    const auto history = CJobHistory::ForWorkFolder(
        settings, [&observer](const std::string& text) { observer.OnOperatorMessage(text); });
    CPrinterState printerState;
    const CLayoutSettings layout; // tiling and gaps never apply to hot-folder or network jobs
    const int copies = commandLine.copies;
    CPrintService service({{settings.m_strPrinterDll, settings.m_strSettingDll, settings.ParameterFile(),
                            settings.m_strIniFile, settings.m_strHotFolder},
                           settings.CutterDll(),
                           printerState,
                           nullptr,
                           layout,
                           [copies] { return copies; }},
                          &observer);
    service.SetHistory(history.get());
    std::string error;
    if (!service.OpenServer(commandLine.port, error)) {
        const std::string text = FormatText(
            GetLanguageText("SYSTEM", "PortFailed", "The network print server cannot listen on port %1: %2"),
            {std::to_string(commandLine.port), error});
        std::fprintf(stderr, "inkora: %s\n", text.c_str());
        return 1;
    }
    service.Start();
    // inkora --jobs and the job actions ask through this socket; printing goes on without it.
    CControlServer control(service.Control(), instance.ProgramFolder());
    if (control.Open(error))
        control.Start();
    else
        std::fprintf(stderr, "inkora: %s\n",
                     ConsoleText(FormatText(GetLanguageText("JOBS", "NoSocket",
                                                            "the control socket cannot be opened, so inkora "
                                                            "--jobs cannot reach this instance: %1"),
                                            {error}))
                         .c_str());
    const std::string serving = FormatText(
        GetLanguageText("SYSTEM", "ServiceServing", "serving %1 (hot folder %2, port %3); Ctrl+C stops"),
        {settings.m_strWorkDir, settings.m_strHotFolder, std::to_string(service.ServerPort())});
    std::fprintf(stderr, "inkora: %s\n", ConsoleText(serving).c_str());

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "inkora: %s\n",
                 GetLanguageText("SYSTEM", "ServiceStopping", "stopping after the running job").c_str());
    control.Stop();
    // A network job in progress is cancelled cleanly; a queue or hot-folder job runs to its end.
    service.Stop();
    // Jobs the history could not write are lost with the process: a stop that loses them is no clean one.
    if (const std::size_t lost = history->Close(); lost > 0) {
        observer.OnOperatorMessage(history->NotWrittenText(lost));
        return 1;
    }
    return 0;
}

} // namespace inkora
