#pragma once

#include "engine/DriverCorrections.h"
#include "engine/PrintControlHooks.h"
#include "engine/PrinterState.h"
#include "shell/AppSettings.h"
#include "shell/LanguageText.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace inkora {

class IPrintControlView;

// The print control bar's logic, without widgets: the live feed and bidirectional corrections that go to
// the printer driver library's correction entry points while a job prints, the two white margins, the task
// mode boxes of the machine types that have them, and the USB indicator. Every value is read from and
// written to the work folder's settings files at the moment it is needed.
//
// Threads: the job processor and the network print server call OnJobStart/OnJobEnd on their printing
// threads; the window calls everything else on the UI thread. One mutex serialises the state and every call
// into the bar's driver library with its unload, so a correction typed at job end never reaches an unloaded
// library. OnJobEnd's settling wait holds only the printing thread. The view is told of every change.
class CPrintControlModel : public IPrintControlHooks {
public:
    static constexpr std::chrono::milliseconds kJobEndWait{5000};

    // Everything the bar shows; colours are 0xRRGGBB.
    struct State {
        bool correctionsEnabled = false; // the two correction edits and their four +/_ labels
        std::string feedText = "0";
        std::string bidText = "0";
        std::string marginText = "0";
        std::string feedMarginText = "0";
        std::string feedCaption = "步进微调:";
        std::string bidCaption = "双向调整:";
        std::string marginCaption = "白边值：";
        std::string feedMarginCaption = "走纸白边：";
        bool feedMarginVisible = true; // caption, edit and unit of the feed margin
        bool taskBoxVisible = true;
        bool taskChecked = false;
        std::string taskCaption = "单任务";
        bool originBoxVisible = false;
        bool originChecked = false;
        std::string originCaption = "回原点";
        std::string usbText = "USB脱机";
        std::uint32_t usbTextColour = 0x000000;
        std::optional<std::uint32_t> usbBackground; // none: the platform's button face
    };

    // settings gives the work folder's files and the program folder's texts; printerState.usbOnline decides
    // whether the bar takes part in a job. jobEndWait is the settling time after a job (tests shorten it).
    CPrintControlModel(CAppSettings settings, CPrinterState& printerState,
                       std::chrono::milliseconds jobEndWait = kJobEndWait);
    ~CPrintControlModel() override;
    CPrintControlModel(const CPrintControlModel&) = delete;
    CPrintControlModel& operator=(const CPrintControlModel&) = delete;

    // The view to notify (nullptr: none). Detaching waits for a notification in progress.
    void SetView(IPrintControlView* view);
    State Snapshot() const;

    // Reads the values, the work folder's task mode and the margins anew; disables the corrections and
    // resets the feed edit to 0 (which is itself a correction while a job prints).
    void Initialise();

    // IPrintControlHooks, on a printing thread. OnJobEnd returns after the settling wait.
    void OnJobStart(const std::string& printerDll) override;
    void OnJobEnd(bool commit) override;

    void EnableCorrections(bool enable);

    // The operator's edits. Text is an optional minus and digits; an empty text or a lone minus counts as
    // 0. False (and nothing changes) for any other text.
    bool SetFeedText(const std::string& text);
    bool SetBidText(const std::string& text);
    void StepFeed(int delta);
    void StepBid(int delta);
    // The margins take a whole number; other text is kept on show but not stored (false), so the files keep
    // the value last accepted.
    bool SetMarginText(const std::string& text);
    bool SetFeedMarginText(const std::string& text);
    void ToggleTaskMode();
    void ToggleBackToOrigin();

    // Shows printerState.usbOnline as it is now.
    void UpdateUsbIndicator();
    void RefreshCaptions();

    // The settings key of the feed pulses for a pass count; empty for a pass count the printer has no key
    // for.
    static std::string PassKey(int pass);

private:
    void InitialiseLocked();
    void ApplyTaskModeLocked();
    void SetFeedLocked(int value);
    void SetBidLocked(int value);
    void ApplyFeedLocked();
    void ApplyBidLocked();
    void CommitFeedLocked();
    void ShowUsbLocked(bool online);
    std::string MaterialFile() const;
    void Notify();

    const CAppSettings m_settings;
    const CLanguageText m_texts;
    CPrinterState& m_printerState;
    const std::chrono::milliseconds m_jobEndWait;

    mutable std::mutex m_mutex;
    State m_state;
    int m_margin = 0;
    int m_feedMargin = 0;
    int m_bid = 0;
    bool m_inJob = false; // OnJobStart ran and OnJobEnd has not yet
    std::unique_ptr<CDriverCorrections> m_library;

    std::mutex m_viewMutex;
    IPrintControlView* m_view = nullptr;
};

} // namespace inkora
