/*
 * Exercises CPrintControlModel, the control bar that sends feed and bid corrections to the printer
 * library while a job runs, stores them in the work folder's ini files, and keeps the task,
 * origin, margin, USB and caption state a view reads through Snapshot. The fixture writes a
 * program folder whose choice.ini names a work folder and installs the recording driver there,
 * whose Calls list shows what reached the library; CPrinterState's usbOnline is the link the model
 * reads. Each job runs OnJobStart with the library path and ends with OnJobEnd, whose flag says
 * whether the correction is committed to the parameter file.
 */
#include "engine/PrintControlModel.h"

#include "engine/PrintControlView.h"
#include "shell/IniFile.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using inkora::CAppSettings;
using inkora::CIniFile;
using inkora::CPrintControlModel;
using inkora::CPrinterState;
using inkora::test::RecordingDriver;
using inkora::test::TempDir;
using inkora::test::WriteFile;

namespace {

// Atomic because OnJobEnd runs on another thread in the waiting and racing tests.
class CountingView : public inkora::IPrintControlView {
public:
    void OnPrintControlChanged() override { ++changes; }
    std::atomic<int> changes{0};
};

// A program folder with one work folder, the recording driver as its printer library, material "PP" and
// pass 4 stored as 100 pulses.
class PrintControlModelTest : public ::testing::Test {
protected:
    // The driver answers GetCurrentPass with pass, and pass 4 uses nMediaFeedingPulse[3], 100
    // here; a pass of 5 finds no [4] key. WorkDir keeps a trailing backslash, as the machine-type
    // names in WorkFolderTest need.
    void SetUpFolder(const std::string& workDirName, const std::string& pass = "4") {
        m_workName = workDirName;
        WriteFile(m_dir / "choice.ini", "[Inkora]\nWorkDir=" + workDirName + "\\\n");
        m_work = m_dir.Path() + workDirName + "/";
        WriteFile(m_work + "Inkora.ini", "[setting]\nPrinterDll=Printer\nCurMaterial=PP\n");
        WriteFile(m_work + "tyconfig.ini",
                  "[MEDIAFEED]\nnMediaFeedingPulse[3]=100\n[HEAD_LAYOUT]\nPrintBid=0\n");
        WriteFile(m_work + "PrinterChoice.ini", "[UV]\n nFeedMargin = 7\n[SET]\nnMargin=9\n");
        WriteFile(m_work + "Config/PP.ini", "[SETTING]\n");
        m_printerDll = RecordingDriver::Install(m_work, "Printer", {{"GetCurrentPass", pass}});
    }

    void SetUp() override { SetUpFolder("Inkora_K4C"); }

    // The job-end wait test passes 400 ms here to hold OnJobEnd on its thread.
    std::unique_ptr<CPrintControlModel> MakeModel(std::chrono::milliseconds wait = 0ms) {
        auto model = std::make_unique<CPrintControlModel>(CAppSettings(m_dir.Path()), m_printer, wait);
        model->SetView(&m_view);
        model->Initialise();
        return model;
    }

    std::vector<std::string> Calls() const { return RecordingDriver::Calls(m_work, "Printer"); }
    std::string Parameter() const { return m_work + "tyconfig.ini"; }
    std::string Material() const { return m_work + "Config/PP.ini"; }
    std::string Margins() const { return m_work + "PrinterChoice.ini"; }
    void SetParameter(const char* section, const char* key, int value) {
        CIniFile::WriteInt(Parameter(), section, key, value);
    }

    TempDir m_dir;
    std::string m_workName;
    std::string m_work;
    std::string m_printerDll;
    CPrinterState m_printer;
    CountingView m_view;
};

TEST_F(PrintControlModelTest, LinkDownLeavesJobsAlone) {
    // usbOnline starts false, so a start leaves corrections off; typed text is kept, nothing
    // reaches the library and the parameter file stays byte for byte the same.
    auto model = MakeModel();
    const std::string before = inkora::test::ReadFile(Parameter());
    model->OnJobStart(m_printerDll);
    EXPECT_FALSE(model->Snapshot().correctionsEnabled);
    model->SetFeedText("3");
    model->OnJobEnd(true);
    EXPECT_FALSE(model->Snapshot().correctionsEnabled);
    EXPECT_EQ(model->Snapshot().feedText, "3");
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(inkora::test::ReadFile(Parameter()), before);
}

TEST_F(PrintControlModelTest, FeedCorrectionIsAppliedMirroredAndCommitted) {
    m_printer.usbOnline = true;
    auto model = MakeModel();
    model->OnJobStart(m_printerDll);
    EXPECT_TRUE(model->Snapshot().correctionsEnabled);

    // Feed 3 on pass 4: the library gets ChangeFeedingData 3 then GetCurrentPass, and the material
    // file at once holds 100 + 3 = 103, while the parameter file keeps 100 until a committing
    // OnJobEnd copies 103 there and resets the text to 0.
    ASSERT_TRUE(model->SetFeedText("3"));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ChangeFeedingData 3", "GetCurrentPass"}));
    EXPECT_EQ(CIniFile::ReadInt(Material(), "SETTING", "nMediaFeedingPulse[3]", -1), 103);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "MEDIAFEED", "nMediaFeedingPulse[3]", -1), 100);

    model->OnJobEnd(true);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "MEDIAFEED", "nMediaFeedingPulse[3]", -1), 103);
    const auto state = model->Snapshot();
    EXPECT_EQ(state.feedText, "0");
    EXPECT_FALSE(state.correctionsEnabled);
    // The reset to 0 after the job never reaches the unloaded library.
    EXPECT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls().back(), "GetCurrentPass");
}

TEST_F(PrintControlModelTest, JobEndWithoutCommitKeepsThePulses) {
    m_printer.usbOnline = true;
    auto model = MakeModel();
    model->OnJobStart(m_printerDll);
    model->StepFeed(+1);
    // Without commit the parameter stays 100 and the stepped text 0 + 1 = 1 is kept.
    model->OnJobEnd(false);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "MEDIAFEED", "nMediaFeedingPulse[3]", -1), 100);
    EXPECT_EQ(model->Snapshot().feedText, "1");
}

TEST_F(PrintControlModelTest, BidLabelsStepTheCorrection) {
    m_printer.usbOnline = true;
    auto model = MakeModel();
    model->OnJobStart(m_printerDll);
    // A bid step reaches the library with no GetCurrentPass call and is written to HEAD_LAYOUT
    // PrintBid at once; -1, +1, +1 leaves 1.
    model->StepBid(-1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"ChangeBidData -1"});
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "HEAD_LAYOUT", "PrintBid", 0), -1);
    EXPECT_EQ(model->Snapshot().bidText, "-1");
    model->StepBid(+1);
    model->StepBid(+1);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "HEAD_LAYOUT", "PrintBid", 0), 1);
    model->OnJobEnd(true);
    // The stored correction is shown again at the next start.
    MakeModel();
    EXPECT_EQ(MakeModel()->Snapshot().bidText, "1");
}

TEST_F(PrintControlModelTest, CorrectionsNeedARunningJob) {
    m_printer.usbOnline = true;
    auto model = MakeModel();
    // Before OnJobStart the text is still accepted, yet neither feed nor bid reaches the library
    // or the parameter file.
    EXPECT_TRUE(model->SetFeedText("5"));
    model->StepBid(-1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "HEAD_LAYOUT", "PrintBid", 99), 0);
}

TEST_F(PrintControlModelTest, CorrectionTextIsAnOptionalMinusAndDigits) {
    m_printer.usbOnline = true;
    auto model = MakeModel();
    model->OnJobStart(m_printerDll);
    // A sign after digits, a plus, a leading blank, eleven digits and a double minus are refused
    // before anything reaches the library.
    for (const char* bad : {"abc", "1-", "+2", " 3", "99999999999", "--1"}) {
        EXPECT_FALSE(model->SetFeedText(bad)) << bad;
        EXPECT_FALSE(model->SetBidText(bad)) << bad;
    }
    EXPECT_TRUE(Calls().empty());
    // A lone minus is accepted and sent as 0; -12 then gives 100 - 12 = 88 in the material file.
    EXPECT_TRUE(model->SetFeedText("-"));
    EXPECT_TRUE(model->SetFeedText("-12"));
    EXPECT_EQ(model->Snapshot().feedText, "-12");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ChangeFeedingData 0", "GetCurrentPass",
                                                 "ChangeFeedingData -12", "GetCurrentPass"}));
    EXPECT_EQ(CIniFile::ReadInt(Material(), "SETTING", "nMediaFeedingPulse[3]", -1), 88);
}

TEST_F(PrintControlModelTest, PassWithoutKeyStillReachesTheDriverButWritesNothing) {
    // On pass 5 there is no nMediaFeedingPulse[4] to change, so the correction still goes to the
    // library but neither ini file changes, even with a commit.
    SetUpFolder("Inkora_K4C", "5");
    m_printer.usbOnline = true;
    auto model = MakeModel();
    const std::string parameter = inkora::test::ReadFile(Parameter());
    const std::string material = inkora::test::ReadFile(Material());
    model->OnJobStart(m_printerDll);
    model->SetFeedText("4");
    model->OnJobEnd(true);
    EXPECT_EQ(Calls().front(), "ChangeFeedingData 4");
    EXPECT_EQ(inkora::test::ReadFile(Parameter()), parameter);
    EXPECT_EQ(inkora::test::ReadFile(Material()), material);
}

TEST_F(PrintControlModelTest, UnloadableLibraryDisablesNothingButCorrectsNothing) {
    m_printer.usbOnline = true;
    auto model = MakeModel();
    // With the link up the bar enables at start although Missing.so cannot be loaded; the
    // correction then lands nowhere and the commit writes nothing.
    model->OnJobStart(m_work + "Missing.so");
    EXPECT_TRUE(model->Snapshot().correctionsEnabled);
    model->SetFeedText("3");
    model->OnJobEnd(true);
    EXPECT_FALSE(model->Snapshot().correctionsEnabled);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "MEDIAFEED", "nMediaFeedingPulse[3]", -1), 100);
}

TEST_F(PrintControlModelTest, LinkLostDuringAJobStillReleasesTheBar) {
    m_printer.usbOnline = true;
    auto model = MakeModel();
    model->OnJobStart(m_printerDll);
    model->SetFeedText("3");
    // The link drops before the end: the commit is skipped, the bar released, and later text never
    // reaches the library.
    m_printer.usbOnline = false;
    model->OnJobEnd(true);
    EXPECT_FALSE(model->Snapshot().correctionsEnabled);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "MEDIAFEED", "nMediaFeedingPulse[3]", -1), 100);
    const auto calls = Calls().size();
    model->SetFeedText("4"); // the library is gone: nothing reaches it
    EXPECT_EQ(Calls().size(), calls);
}

TEST_F(PrintControlModelTest, TaskBoxClickDuringAJobRestartsTheBar) {
    SetUpFolder("Inkora_P4H+W");
    m_printer.usbOnline = true;
    auto model = MakeModel();
    model->OnJobStart(m_printerDll);
    model->SetFeedText("3");
    // In this folder a task toggle mid-job ends the corrections: the text shows 0, the material
    // file returns to 100, and ChangeFeedingData 0 follows the first two calls, which begin + 2
    // skips.
    model->ToggleTaskMode();
    const auto state = model->Snapshot();
    EXPECT_FALSE(state.correctionsEnabled);
    EXPECT_EQ(state.feedText, "0");
    const auto calls = Calls();
    EXPECT_NE(std::find(calls.begin() + 2, calls.end(), "ChangeFeedingData 0"), calls.end());
    EXPECT_EQ(CIniFile::ReadInt(Material(), "SETTING", "nMediaFeedingPulse[3]", -1), 100);
    model->OnJobEnd(true);
}

struct FolderCase {
    const char* workDir; // as stored in choice.ini
    bool feedMargin;
    bool taskBox;
    bool originBox;
};

class WorkFolderTest : public PrintControlModelTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(WorkFolderTest, ShowsTheMachineTypesControls) {
    const auto& c = GetParam();
    // Overwrites the choice.ini SetUp wrote, before the model reads it.
    WriteFile(m_dir / "choice.ini", std::string("[Inkora]\nWorkDir=") + c.workDir + "\n");
    const auto state = MakeModel()->Snapshot();
    EXPECT_EQ(state.feedMarginVisible, c.feedMargin);
    EXPECT_EQ(state.taskBoxVisible, c.taskBox);
    EXPECT_EQ(state.originBoxVisible, c.originBox);
}

// Q1H and Q2H show only the feed margin and P4H+W all three boxes, each in this exact case and
// followed by a single slash or backslash; K4C, a lower-case name, no separator or text after it
// show none.
INSTANTIATE_TEST_SUITE_P(Names, WorkFolderTest,
                         ::testing::Values(FolderCase{"Inkora_Q1H\\", true, false, false},
                                           FolderCase{"Inkora_Q2H/", true, false, false},
                                           FolderCase{"Inkora_P4H+W\\", true, true, true},
                                           FolderCase{"Inkora_P4H+W/", true, true, true},
                                           FolderCase{"Inkora_K4C\\", false, false, false},
                                           FolderCase{"inkora_q1h\\", false, false, false},
                                           FolderCase{"Inkora_Q1H", false, false, false},
                                           FolderCase{"Inkora_Q1H\\x", false, false, false}));

TEST_F(PrintControlModelTest, TaskModeFollowsTheParameterFile) {
    SetUpFolder("Inkora_P4H+W");
    SetParameter("UV", "nAutoBack", 1);
    // nAutoBack 1 checks the task box and hides the origin box, and once the model is made
    // nAutoBackOrigion reads 2.
    auto model = MakeModel();
    auto state = model->Snapshot();
    EXPECT_TRUE(state.taskChecked);
    EXPECT_EQ(state.taskCaption, "多任务");
    EXPECT_FALSE(state.originBoxVisible);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "UV", "nAutoBackOrigion", -1), 2);

    // Toggling writes nAutoBack 0 and nAutoBackOrigion 0 and shows the origin box;
    // ToggleBackToOrigin then writes check 1 and nAutoBackOrigion 1.
    model->ToggleTaskMode();
    state = model->Snapshot();
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "UV", "nAutoBack", -1), 0);
    EXPECT_FALSE(state.taskChecked);
    EXPECT_EQ(state.taskCaption, "单任务");
    EXPECT_EQ(state.originCaption, "回原点");
    EXPECT_TRUE(state.originBoxVisible);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "UV", "nAutoBackOrigion", -1), 0);

    model->ToggleBackToOrigin();
    EXPECT_TRUE(model->Snapshot().originChecked);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "UV", "check", -1), 1);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "UV", "nAutoBackOrigion", -1), 1);

    // A value the bar does not know is left alone.
    SetParameter("UV", "nAutoBack", 5);
    model->ToggleTaskMode();
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "UV", "nAutoBack", -1), 5);
}

TEST_F(PrintControlModelTest, MarginsAreReadWrittenBackAndStored) {
    WriteFile(Margins(), "[UV]\n nFeedMargin = 7\n");
    // The file has no SET section, so the margin shows 0 and a 0 is written back.
    auto model = MakeModel();
    auto state = model->Snapshot();
    EXPECT_EQ(state.feedMarginText, "7");
    EXPECT_EQ(state.marginText, "0");
    EXPECT_EQ(CIniFile::ReadString(Margins(), "SET", "nMargin", "none"), "0");

    // A margin goes to PrinterChoice.ini SET and the parameter file's PRINT_PARAMETER; a feed
    // margin to the UV section of both.
    EXPECT_TRUE(model->SetMarginText("12"));
    EXPECT_EQ(CIniFile::ReadInt(Margins(), "SET", "nMargin", -1), 12);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "PRINT_PARAMETER", "nMargin", -1), 12);
    EXPECT_TRUE(model->SetFeedMarginText("15"));
    EXPECT_EQ(CIniFile::ReadInt(Margins(), "UV", "nFeedMargin", -1), 15);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "UV", "nFeedMargin", -1), 15);

    // Unlike the corrections no minus is allowed and empty text is refused; the bad text stays
    // shown while the stored 12 and 15 remain.
    for (const char* bad : {"", "-", "1x", "99999999999"}) {
        EXPECT_FALSE(model->SetMarginText(bad)) << bad;
        EXPECT_FALSE(model->SetFeedMarginText(bad)) << bad;
        EXPECT_EQ(model->Snapshot().marginText, bad); // shown as typed, not stored
    }
    EXPECT_EQ(CIniFile::ReadInt(Margins(), "SET", "nMargin", -1), 12);
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "UV", "nFeedMargin", -1), 15);
}

TEST_F(PrintControlModelTest, UsbIndicatorShowsTheLink) {
    auto model = MakeModel();
    auto state = model->Snapshot();
    EXPECT_EQ(state.usbText, "USB脱机");
    EXPECT_EQ(state.usbBackground, 0xFF0000u);
    EXPECT_EQ(state.usbTextColour, 0x000000u);

    m_printer.usbOnline = true;
    // The indicator follows usbOnline when UpdateUsbIndicator is called.
    model->UpdateUsbIndicator();
    state = model->Snapshot();
    EXPECT_EQ(state.usbText, "USB联机");
    EXPECT_EQ(state.usbBackground, 0x00FF00u);
    EXPECT_EQ(state.usbTextColour, 0xFFFFFFu);

    model->Initialise(); // a task box click keeps the link as shown
    EXPECT_EQ(model->Snapshot().usbText, "USB联机");

    // Offline again: the background returns to its offline value but the text colour keeps
    // 0xFFFFFF.
    m_printer.usbOnline = false;
    model->UpdateUsbIndicator();
    state = model->Snapshot();
    EXPECT_EQ(state.usbBackground, 0xFF0000u);
    EXPECT_EQ(state.usbTextColour, 0xFFFFFFu);
}

TEST_F(PrintControlModelTest, TextsComeFromTheLanguageFile) {
    WriteFile(m_dir / "Language/Language.ini", "[LAN]\nLanguage=english\n");
    WriteFile(m_dir / "Language/english.ini",
              "[TOOLBAR]\n41=USB online\n43=Feed\n44=Bid\n[SETCHOICE]\n12=Margin\n122=Feed margin\n");
    auto model = MakeModel();
    EXPECT_EQ(model->Snapshot().feedCaption, "步进微调:");
    // The language file is read when RefreshCaptions runs, so the caption before it is the
    // default; after it TOOLBAR 41, 43, 44 and SETCHOICE 12 and 122 give the USB, feed, bid,
    // margin and feed margin texts.
    model->RefreshCaptions();
    m_printer.usbOnline = true;
    model->UpdateUsbIndicator();
    const auto state = model->Snapshot();
    EXPECT_EQ(state.feedCaption, "Feed");
    EXPECT_EQ(state.bidCaption, "Bid");
    EXPECT_EQ(state.marginCaption, "Margin");
    EXPECT_EQ(state.feedMarginCaption, "Feed margin");
    EXPECT_EQ(state.usbText, "USB online");
}

TEST_F(PrintControlModelTest, JobEndWaitHoldsOnlyThePrintingThread) {
    m_printer.usbOnline = true;
    // With a 400 ms wait, OnJobEnd on the printing thread first disables corrections, which the
    // loop waits for, then holds; meanwhile the bar takes a margin and still shows feed 3, and
    // only after the join is the text 0 and the commit 103.
    auto model = MakeModel(400ms);
    model->OnJobStart(m_printerDll);
    model->SetFeedText("3");
    std::atomic<bool> ended{false};
    std::thread printing([&] {
        model->OnJobEnd(true);
        ended = true;
    });
    while (model->Snapshot().correctionsEnabled)
        std::this_thread::yield();
    // While the printing thread waits, the bar answers at once and the operator can still work.
    EXPECT_FALSE(ended);
    EXPECT_TRUE(model->SetMarginText("4"));
    EXPECT_EQ(model->Snapshot().feedText, "3");
    EXPECT_FALSE(ended);
    printing.join();
    EXPECT_EQ(model->Snapshot().feedText, "0");
    EXPECT_EQ(CIniFile::ReadInt(Parameter(), "MEDIAFEED", "nMediaFeedingPulse[3]", -1), 103);
}

TEST_F(PrintControlModelTest, CorrectionsRacingTheJobEndNeverReachAnUnloadedLibrary) {
    m_printer.usbOnline = true;
    auto model = MakeModel();
    // Twenty rounds of StepFeed running while OnJobEnd releases the library; they must finish with
    // corrections off and the view told of changes.
    for (int round = 0; round < 20; ++round) {
        model->OnJobStart(m_printerDll);
        std::thread printing([&] { model->OnJobEnd(true); });
        for (int i = 0; i < 20; ++i)
            model->StepFeed(+1);
        printing.join();
    }
    EXPECT_FALSE(model->Snapshot().correctionsEnabled);
    EXPECT_GT(m_view.changes.load(), 0);
}

} // namespace
