#pragma once

#include "engine/JobOutcome.h"

#include <functional>
#include <memory>
#include <string>

namespace inkora {

class CPrintJob;
class CPrinterState;
class IPrintControlHooks;
class IPrintObserver;

// Prints one print file through the printer driver library: loads the library for the job, hands it the
// header rewritten for tiling and copies, then streams the file line by line (each line tiled X count times
// with its gap, the whole image repeated copies times with Y gap blank records between), replaces runs of
// blank lines by one SkipLines, applies the white-ink mode read from the parameter file before every line,
// and obeys the job's pause, resume and cancel requests between lines. Progress goes to the observer only
// when the integer percentage changes.
//
// Runs on one printing thread (the controller's monitor thread, or the command line's main thread), which
// also reads the file; one job at a time per instance. The job's requests and its outcome are CPrintRun's.
// Collaborators are injected; the observer, the hooks and the callbacks are called on the printing thread.
class CJobProcessor {
public:
    // How a job went. The first five mean it never started: the job keeps its status, except that a job
    // the printer refused ends failed with the reason. The others end the job with its outcome (printed,
    // cancelled, failed with the reason).
    enum class Outcome {
        FileUnreadable,     // cannot be opened, or its header is unusable
        TooLarge,           // the tiled line or the rewritten header exceeds what the driver can take
        LibraryNotLoadable, // the operator was told through the observer
        InitRefused,        // InitPrinter returned 0; the queue was emptied
        StartRefused,       // StartPrint returned 0; the queue was emptied
        Finished,           // printed to the end
        Cancelled,          // the operator cancelled it
        DriverError,        // WriteRipData failed
        ReadError,          // the file ended or failed before its last line (changed while printing)
    };
    static bool Started(Outcome outcome) { return outcome >= Outcome::Finished; }

    // printerDll: absolute path of the printer driver library; parameterFile: the work folder's
    // tyconfig.ini. observer and hooks may be null. emptyQueue runs when the driver refuses a job;
    // queueSecondPass receives the path of a job whose white ink needs a second pass.
    CJobProcessor(std::string printerDll, std::string parameterFile, IPrintObserver* observer,
                  CPrinterState& printerState, IPrintControlHooks* hooks, std::function<void()> emptyQueue,
                  std::function<void(const std::string& path)> queueSecondPass);

    // True when the job reached the driver and ended (normally, by cancel or by a driver error).
    bool ProcessJob(std::shared_ptr<CPrintJob> job, int xCount, int xGap, int copies, int yGap);
    // The same, telling how it went.
    Outcome Process(const std::shared_ptr<CPrintJob>& job, int xCount, int xGap, int copies, int yGap);

    // A second white-ink pass was asked for but will not print (its caller stops at a cancel, a driver
    // error or a pass that cannot start): puts the parameter file back to its first-pass values, so the
    // next job prints its colour planes again instead of only the white ones.
    void WithdrawSecondPass();

    const std::string& PrinterDll() const { return m_printerDll; }

private:
    Outcome Print(const std::shared_ptr<CPrintJob>& job, int xCount, int xGap, int copies, int yGap);
    // InitPrinter or StartPrint refused the job: the queue is emptied and the job fails with the reason.
    Outcome Refused(const std::shared_ptr<CPrintJob>& job, FailureReason reason);
    // After a white-ink job: arms or disarms the second pass and queues it.
    void SecondPassCheck(const std::string& path);

    std::string m_printerDll;
    std::string m_parameterFile;
    IPrintObserver* m_observer;
    CPrinterState& m_printerState;
    IPrintControlHooks* m_hooks;
    std::function<void()> m_emptyQueue;
    std::function<void(const std::string&)> m_queueSecondPass;
};

} // namespace inkora
