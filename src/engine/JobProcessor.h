#pragma once

#include "engine/FileIdentity.h"
#include "engine/JobOutcome.h"
#include "engine/PrintFileFault.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace inkora {

class CPrintJob;
class CPrinterState;
class CStationGate;
class IPrintControlHooks;
class IPrintObserver;

// Prints one print file through the printer driver library: loads the library for the job, hands it the
// header rewritten for tiling and copies, then streams the file line by line (each line tiled X count times
// with its gap, the whole image repeated copies times with Y gap blank records between), replaces runs of
// blank lines by one SkipLines, applies the white-ink mode read from the parameter file before every line,
// and obeys the job's pause, resume and cancel requests between lines. Progress goes to the observer only
// when the integer percentage changes. A file that changes while it prints (its size or modification time,
// looked at as often as the white-ink mode looks at its settings) ends the job.
//
// When the white-ink mode asks for a second pass (the white planes), that pass prints at once, before any
// other job, from the same file (the same device and inode) with the same layout and copies; the settings
// switch to the second pass and back each in one write (CWhitePassKeys, which records the arming). A pass
// that cannot be armed or does not print is withdrawn (the settings back at their first-pass values, so no
// later job prints white only) and the operator is told once. When the settings cannot be put back, the
// station gate (if set) stops the station taking jobs until they are; without one the operator is told,
// and the next printing instance puts them back before it prints.
//
// Runs on one printing thread (the controller's monitor thread, or the command line's main thread), which
// also reads the file; one job at a time per instance. The job's requests and its outcome are CPrintRun's.
// Collaborators are injected; the observer, the hooks and the callbacks are called on the printing thread.
class CJobProcessor {
public:
    // How a job went. The first six mean it never started: the job keeps its status, except that a job
    // the printer refused ends failed with the reason. The others end the job with its outcome (printed,
    // cancelled, failed with the reason).
    enum class Outcome {
        FileUnreadable,     // cannot be opened or read
        NotPrintFile,       // LastFault() says why; the operator is told
        TooLarge,           // the tiled line or the rewritten header exceeds what the driver can take
        LibraryNotLoadable, // the operator was told through the observer
        InitRefused,        // InitPrinter returned 0; the queue was emptied
        StartRefused,       // StartPrint returned 0; the queue was emptied
        Finished,           // printed to the end
        Cancelled,          // the operator cancelled it
        DriverError,        // WriteRipData failed
        ReadError,          // the file ended or failed before its last line
        NoRasterData,       // not one complete plane set: InitPrinter, StartPrint and EndRipData only
        FileChanged,        // another program changed the file while it printed
        WhitePassLost,      // the colour pass printed, the white pass did not; the operator is told why
    };
    static bool Started(Outcome outcome) { return outcome >= Outcome::Finished; }
    // Why a job that did not start cannot print, for its record; None for a start that did not fail.
    static FailureReason NotStartedReason(Outcome outcome);

    // Makes the job of a white-ink second pass from the first pass's job and shows it to the front end.
    using SecondPassJob = std::function<std::shared_ptr<CPrintJob>(const std::shared_ptr<CPrintJob>& first)>;

    // printerDll: absolute path of the printer driver library; parameterFile: the work folder's
    // tyconfig.ini. observer and hooks may be null. emptyQueue runs when the driver refuses a job, with the
    // reason the refused job fails with;
    // secondPassJob may be null (the second pass is then a job of the same path and copies).
    CJobProcessor(std::string printerDll, std::string parameterFile, IPrintObserver* observer,
                  CPrinterState& printerState, IPrintControlHooks* hooks,
                  std::function<void(FailureReason)> emptyQueue, SecondPassJob secondPassJob);

    // True when the job reached the driver and ended (normally, by cancel or by a driver error).
    bool ProcessJob(std::shared_ptr<CPrintJob> job, int xCount, int xGap, int copies, int yGap);
    // The same, telling how it went; with a white-ink second pass, how the second pass went.
    Outcome Process(const std::shared_ptr<CPrintJob>& job, int xCount, int xGap, int copies, int yGap);

    // The gate that puts the white-ink settings back after a white pass; before the first job. May be null.
    void SetStationGate(CStationGate* gate) { m_gate = gate; }

    const std::string& PrinterDll() const { return m_printerDll; }
    // Why the last job's file was not a print file (Outcome::NotPrintFile); None otherwise.
    PrintFileFault LastFault() const { return m_fault; }
    // The file the last job opened, kept from its open; nullopt when it could not be opened.
    const std::optional<FileIdentity>& PrintedFile() const { return m_printed; }

private:
    // One pass: the printer marked busy, the job printed, the print control bar told of its end.
    Outcome PrintPass(const std::shared_ptr<CPrintJob>& job, int xCount, int xGap, int copies, int yGap,
                      const std::optional<FileIdentity>& sameFile);
    Outcome Print(const std::shared_ptr<CPrintJob>& job, int xCount, int xGap, int copies, int yGap,
                  const std::optional<FileIdentity>& sameFile);
    // InitPrinter or StartPrint refused the job: the queue is emptied and the job fails with the reason.
    Outcome Refused(const std::shared_ptr<CPrintJob>& job, FailureReason reason);
    // The white-ink second pass after a first pass that ended as first says.
    Outcome SecondPass(const std::shared_ptr<CPrintJob>& job, Outcome first, int xCount, int xGap, int copies,
                       int yGap);
    // Count 0 and nu 1 in one write; the gate closes, or the operator is told, when the file cannot be
    // written.
    void BackToFirstPass();
    void Tell(const std::string& text);

    std::string m_printerDll;
    std::string m_parameterFile;
    IPrintObserver* m_observer;
    CPrinterState& m_printerState;
    IPrintControlHooks* m_hooks;
    std::function<void(FailureReason)> m_emptyQueue;
    SecondPassJob m_secondPassJob;
    CStationGate* m_gate = nullptr;
    PrintFileFault m_fault = PrintFileFault::None;
    std::optional<FileIdentity> m_printed;
};

} // namespace inkora
