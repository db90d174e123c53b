/*
 * Holds the print control bar's state: the feed and bid corrections, the margins, the task-mode
 * boxes and the USB indicator. It keeps that state in step with the INI files and with the driver
 * library loaded for the current job. Each change is made on m_state under m_mutex; Notify then
 * tells the view under m_viewMutex after the state lock has been released, so a view that calls
 * Snapshot from OnPrintControlChanged can take the state lock. OnJobStart loads the library and
 * enables editing. OnJobEnd may commit the feed correction, unloads the library, waits, and then
 * resets the feed. Corrections typed while no library is loaded change only the text.
 */
#include "engine/PrintControlModel.h"

#include "engine/PrintControlView.h"
#include "shell/IniFile.h"
#include "shell/Trace.h"

#include <charconv>
#include <map>
#include <thread>

namespace inkora {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kRed = 0xFF0000;

// An optional minus and digits; "" and "-" are what an operator has on the way to a number and count as 0.
std::optional<int> ParseCorrection(const std::string& text) {
    if (text.empty() || text == "-")
        return 0;
    int value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// A whole number, as a margin must be.
std::optional<int> ParseWhole(const std::string& text) {
    // Unlike a correction, a margin that is half typed ("" or "-") is not a number, so
    // SetMarginText keeps the text but writes nothing to the files.
    if (text.empty() || text == "-")
        return std::nullopt;
    return ParseCorrection(text);
}

// Work folders are stored with a trailing separator, written as '\' by the Windows installations and as
// '/' by ours; the comparison is otherwise exact.
bool IsWorkFolder(const std::string& stored, std::string_view name) {
    // For example, a stored value of the name followed by '\' or '/' matches; the bare name, or
    // the name with anything else after it, does not.
    return stored.size() == name.size() + 1 && stored.compare(0, name.size(), name) == 0 &&
           (stored.back() == '\\' || stored.back() == '/');
}

} // namespace

CPrintControlModel::CPrintControlModel(CAppSettings settings, CPrinterState& printerState,
                                       std::chrono::milliseconds jobEndWait)
    : m_settings(std::move(settings)), m_texts(m_settings.m_strAppDir), m_printerState(printerState),
      m_jobEndWait(jobEndWait) {}

CPrintControlModel::~CPrintControlModel() = default;

void CPrintControlModel::SetView(IPrintControlView* view) {
    std::lock_guard lock(m_viewMutex);
    m_view = view;
}

CPrintControlModel::State CPrintControlModel::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

// Holding m_viewMutex here keeps SetView from swapping the view in the middle of a call.
void CPrintControlModel::Notify() {
    std::lock_guard lock(m_viewMutex);
    if (m_view)
        m_view->OnPrintControlChanged();
}

// Pass counts not in the table (5, for example) give an empty key, which callers take to mean
// there is no place to store the value.
std::string CPrintControlModel::PassKey(int pass) {
    static const std::map<int, std::string> keys = {
        {1, "nMediaFeedingPulse[0]"},  {2, "nMediaFeedingPulse[1]"}, {3, "nMediaFeedingPulse[2]"},
        {4, "nMediaFeedingPulse[3]"},  {6, "nMediaFeedingPulse[4]"}, {8, "nMediaFeedingPulse[5]"},
        {12, "nMediaFeedingPulse[6]"}, {16, "nMediaFeedingPulse[7]"}};
    const auto it = keys.find(pass);
    return it == keys.end() ? std::string() : it->second;
}

std::string CPrintControlModel::MaterialFile() const {
    // For example, a material named A gives WorkDir + "Config/A.ini"; a name such as "../x" is
    // refused by the separator test.
    const std::string material = CIniFile::ReadString(m_settings.m_strIniFile, "setting", "CurMaterial", "");
    // The name becomes a file name inside Config; anything that would leave that folder is refused.
    if (material.empty() || material == "." || material == ".." ||
        material.find_first_of("/\\") != std::string::npos)
        return {};
    return m_settings.m_strWorkDir + "Config/" + material + ".ini";
}

void CPrintControlModel::Initialise() {
    {
        std::lock_guard lock(m_mutex);
        InitialiseLocked();
    }
    Notify();
}

// Rereads everything from the files. The feed goes back to 0 and the bid to the file's value, and
// both are pushed to the library if one is loaded, so a toggle also discards a feed correction
// that was typed but not committed.
void CPrintControlModel::InitialiseLocked() {
    const std::string parameterFile = m_settings.ParameterFile();
    const std::string marginFile = m_settings.PrinterChoiceFile();

    // Editing stays disabled after this until OnJobStart or EnableCorrections, and that holds even
    // when a toggle re-runs this during a job.
    m_state.correctionsEnabled = false;
    // The indicator shows the link state: re-running after a task box click must not show a connected
    // printer as offline.
    ShowUsbLocked(m_printerState.usbOnline);

    SetBidLocked(CIniFile::ReadInt(parameterFile, "HEAD_LAYOUT", "PrintBid", 0));
    SetFeedLocked(0);

    m_feedMargin = CIniFile::ReadInt(marginFile, "UV", " nFeedMargin", 0);
    m_margin = CIniFile::ReadInt(marginFile, "SET", "nMargin", 0);
    m_state.feedMarginText = std::to_string(m_feedMargin);
    m_state.marginText = std::to_string(m_margin);
    // Written back so that the printer driver library always finds both keys.
    CIniFile::WriteInt(marginFile, "UV", " nFeedMargin ", m_feedMargin);
    CIniFile::WriteInt(marginFile, "SET", "nMargin", m_margin);

    ApplyTaskModeLocked();
}

// Only the one work folder shows the task and origin boxes. With autoBack 0 the origin box stays
// and its check is mirrored into nAutoBackOrigion as 1 or 0; with autoBack 1 the box is hidden and
// 2 is written. Any other value leaves the caption and the file as they were.
void CPrintControlModel::ApplyTaskModeLocked() {
    const std::string parameterFile = m_settings.ParameterFile();
    const std::string workDir = CIniFile::ReadString(m_settings.ChoiceIni(), "Inkora", "WorkDir", "");

    if (IsWorkFolder(workDir, "Inkora_P4H+W")) {
        m_state.feedMarginVisible = true;
        m_state.taskBoxVisible = true;
        m_state.originBoxVisible = true;
        const int autoBack = CIniFile::ReadInt(parameterFile, "UV", "nAutoBack", 0);
        const int check = CIniFile::ReadInt(parameterFile, "UV", "check", 0);
        m_state.taskChecked = autoBack == 1;
        m_state.originChecked = check == 1;
        if (autoBack == 0) {
            m_state.taskCaption = m_texts.Get("UV", "0", "单任务");
            m_state.originCaption = m_texts.Get("UV", "2", "回原点");
            CIniFile::WriteInt(parameterFile, "UV", "nAutoBackOrigion", m_state.originChecked ? 1 : 0);
        } else if (autoBack == 1) {
            m_state.taskCaption = m_texts.Get("UV", "1", "多任务");
            m_state.originBoxVisible = false;
            CIniFile::WriteInt(parameterFile, "UV", "nAutoBackOrigion", 2);
        }
        return;
    }
    m_state.feedMarginVisible = IsWorkFolder(workDir, "Inkora_Q1H") || IsWorkFolder(workDir, "Inkora_Q2H");
    m_state.taskBoxVisible = false;
    m_state.originBoxVisible = false;
}

// With the link down nothing is loaded and m_inJob stays false, so an end that also comes while
// offline returns at once.
void CPrintControlModel::OnJobStart(const std::string& printerDll) {
    if (!m_printerState.usbOnline)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_state.correctionsEnabled = true;
        // A second start without an end (a resumed network job) replaces the load instead of leaking it.
        m_library.reset();
        m_library = CDriverCorrections::Load(printerDll);
        m_inJob = true;
    }
    Notify();
}

void CPrintControlModel::OnJobEnd(bool commit) {
    // The link state is read once, so that every decision in this call rests on the same value.
    const bool online = m_printerState.usbOnline;
    {
        std::lock_guard lock(m_mutex);
        // With the link down the bar has nothing to settle; yet a load made while the link was up is still
        // given back, or it would stay loaded with the corrections enabled after the job.
        if (!online && !m_inJob)
            return;
        m_state.correctionsEnabled = false;
        if (online && commit) {
            CommitFeedLocked();
            // m_bid takes the value the file now holds, which ApplyBidLocked wrote as the bid
            // changed during the job.
            m_bid = CIniFile::ReadInt(m_settings.ParameterFile(), "HEAD_LAYOUT", "PrintBid", 0);
        }
        m_library.reset();
        m_inJob = false;
    }
    Notify();
    if (!online)
        return;

    // The wait runs outside the lock, so the view and other callers are not blocked by it; it
    // happens whether or not the job is committed.
    std::this_thread::sleep_for(m_jobEndWait);

    if (commit) {
        {
            std::lock_guard lock(m_mutex);
            // The library is already gone at this point, so this changes only the text. Resetting
            // to 0 keeps the same correction from being added to the base again at the next
            // commit.
            SetFeedLocked(0);
        }
        Notify();
    }
}

// Adds the correction to the pass's base value in the parameter file. For example, a base of 120
// with feed text "-5" writes 115.
void CPrintControlModel::CommitFeedLocked() {
    if (!m_library || !m_library->HasCurrentPass()) {
        INKORA_TRACE("打印机Dll未加载, 步进微调未保存");
        return;
    }
    const int pass = m_library->GetCurrentPass();
    const std::string key = PassKey(pass);
    if (key.empty()) {
        INKORA_TRACE("PASS数 %d 没有步进值", pass);
        return;
    }
    const std::string parameterFile = m_settings.ParameterFile();
    const int correction = ParseCorrection(m_state.feedText).value_or(0);
    const int base = CIniFile::ReadInt(parameterFile, "MEDIAFEED", key, 0);
    CIniFile::WriteInt(parameterFile, "MEDIAFEED", key, base + correction);
}

void CPrintControlModel::EnableCorrections(bool enable) {
    {
        std::lock_guard lock(m_mutex);
        m_state.correctionsEnabled = enable;
    }
    Notify();
}

void CPrintControlModel::SetFeedLocked(int value) {
    m_state.feedText = std::to_string(value);
    ApplyFeedLocked();
}

void CPrintControlModel::SetBidLocked(int value) {
    m_bid = value;
    m_state.bidText = std::to_string(value);
    ApplyBidLocked();
}

// Sends the correction to the library, then writes base plus correction to the material file's
// SETTING section; the parameter file keeps the base until CommitFeedLocked. For example, a base
// of 120 with text "3" gives the library 3 and the material file 123.
void CPrintControlModel::ApplyFeedLocked() {
    if (!m_library || !m_library->CanChangeFeed())
        return;
    const int correction = ParseCorrection(m_state.feedText).value_or(0);
    m_library->ChangeFeedingData(correction);
    const int pass = m_library->GetCurrentPass();
    const std::string key = PassKey(pass);
    if (key.empty()) {
        // The printer still gets the operator's correction; only the pulse files have no place for it.
        INKORA_TRACE("PASS数 %d 没有步进值", pass);
        return;
    }
    const int base = CIniFile::ReadInt(m_settings.ParameterFile(), "MEDIAFEED", key, 0);
    const std::string materialFile = MaterialFile();
    if (materialFile.empty() || !CIniFile::WriteInt(materialFile, "SETTING", key, base + correction))
        INKORA_TRACE("材料文件不能写入: %s", materialFile.c_str());
}

// Unlike the feed, the bid value itself is written as PrintBid at once, with no base added.
void CPrintControlModel::ApplyBidLocked() {
    if (!m_library || !m_library->CanChangeBid())
        return;
    const int correction = ParseCorrection(m_state.bidText).value_or(0);
    m_library->ChangeBidData(correction);
    CIniFile::WriteInt(m_settings.ParameterFile(), "HEAD_LAYOUT", "PrintBid", correction);
}

// Text that does not parse is rejected with no change and no Notify. Valid text, including "" and
// "-", is stored as typed and applied as 0.
bool CPrintControlModel::SetFeedText(const std::string& text) {
    {
        std::lock_guard lock(m_mutex);
        if (!ParseCorrection(text))
            return false;
        m_state.feedText = text;
        ApplyFeedLocked();
    }
    Notify();
    return true;
}

bool CPrintControlModel::SetBidText(const std::string& text) {
    {
        std::lock_guard lock(m_mutex);
        if (!ParseCorrection(text))
            return false;
        m_state.bidText = text;
        ApplyBidLocked();
    }
    Notify();
    return true;
}

// The text is rewritten in plain form: for example, "12" stepped by -1 becomes "11", and "-"
// stepped by +1 becomes "1".
void CPrintControlModel::StepFeed(int delta) {
    {
        std::lock_guard lock(m_mutex);
        SetFeedLocked(ParseCorrection(m_state.feedText).value_or(0) + delta);
    }
    Notify();
}

void CPrintControlModel::StepBid(int delta) {
    {
        std::lock_guard lock(m_mutex);
        SetBidLocked(ParseCorrection(m_state.bidText).value_or(0) + delta);
    }
    Notify();
}

// The text is stored even when it is not a whole number, so the field shows what was typed. Only a
// number reaches the files, both the choice file and the parameter file, and the result reports
// whether it was one.
bool CPrintControlModel::SetMarginText(const std::string& text) {
    const std::optional<int> value = ParseWhole(text);
    {
        std::lock_guard lock(m_mutex);
        m_state.marginText = text;
        if (value) {
            m_margin = *value;
            CIniFile::WriteInt(m_settings.PrinterChoiceFile(), "SET", "nMargin", m_margin);
            CIniFile::WriteInt(m_settings.ParameterFile(), "PRINT_PARAMETER", "nMargin", m_margin);
        }
    }
    Notify();
    return value.has_value();
}

bool CPrintControlModel::SetFeedMarginText(const std::string& text) {
    const std::optional<int> value = ParseWhole(text);
    {
        std::lock_guard lock(m_mutex);
        m_state.feedMarginText = text;
        if (value) {
            m_feedMargin = *value;
            CIniFile::WriteInt(m_settings.PrinterChoiceFile(), "UV", "nFeedMargin", m_feedMargin);
            CIniFile::WriteInt(m_settings.ParameterFile(), "UV", "nFeedMargin", m_feedMargin);
        }
    }
    Notify();
    return value.has_value();
}

void CPrintControlModel::ToggleTaskMode() {
    {
        std::lock_guard lock(m_mutex);
        const std::string parameterFile = m_settings.ParameterFile();
        const int autoBack = CIniFile::ReadInt(parameterFile, "UV", "nAutoBack", 0);
        // A value other than 0 or 1 is left as it is; either way, InitialiseLocked then reapplies
        // the whole state from the files.
        if (autoBack == 0 || autoBack == 1)
            CIniFile::WriteInt(parameterFile, "UV", "nAutoBack", 1 - autoBack);
        InitialiseLocked();
    }
    Notify();
}

void CPrintControlModel::ToggleBackToOrigin() {
    {
        std::lock_guard lock(m_mutex);
        const std::string parameterFile = m_settings.ParameterFile();
        const int check = CIniFile::ReadInt(parameterFile, "UV", "check", 0);
        if (check == 0 || check == 1)
            CIniFile::WriteInt(parameterFile, "UV", "check", 1 - check);
        InitialiseLocked();
    }
    Notify();
}

void CPrintControlModel::UpdateUsbIndicator() {
    {
        std::lock_guard lock(m_mutex);
        ShowUsbLocked(m_printerState.usbOnline);
    }
    Notify();
}

void CPrintControlModel::ShowUsbLocked(bool online) {
    if (online) {
        m_state.usbText = m_texts.Get("TOOLBAR", "41", "USB联机");
        m_state.usbTextColour = kWhite;
        m_state.usbBackground = kGreen;
    } else {
        // The text colour stays as it was: white once the printer has been online, black before.
        m_state.usbText = m_texts.Get("TOOLBAR", "42", "USB脱机");
        m_state.usbBackground = kRed;
    }
}

// Only the four captions are refreshed here; the task and USB texts come from ApplyTaskModeLocked
// and ShowUsbLocked.
void CPrintControlModel::RefreshCaptions() {
    {
        std::lock_guard lock(m_mutex);
        m_state.feedCaption = m_texts.Get("TOOLBAR", "43", "步进微调");
        m_state.bidCaption = m_texts.Get("TOOLBAR", "44", "双向调整");
        m_state.marginCaption = m_texts.Get("SETCHOICE", "12", "白边值");
        m_state.feedMarginCaption = m_texts.Get("SETCHOICE", "122", "走纸白边");
    }
    Notify();
}

} // namespace inkora
