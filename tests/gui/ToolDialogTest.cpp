/*
 * Exercises CToolDialog, the one-line tool strip docked at the top of a QMainWindow and driven by
 * a CPrintControlModel over a temporary work folder. SetUp writes that folder's ini files and
 * installs RecordingDriver as its printer library, answering GetCurrentPass with 4. Show builds
 * the model, window and dock, so tests that change choice.ini or a work folder do so before
 * calling it. StartJob brings the USB link online and starts a job, which enables the feed and bid
 * edits; the tests then read back what the strip wrote to the ini files and which calls the driver
 * recorded.
 */
#include "gui/ToolDialog.h"

#include "GuiFixture.h"
#include "engine/PrintControlModel.h"
#include "gui/StaticText.h"
#include "gui/ToolPane.h"
#include "shell/IniFile.h"
#include "support/RecordingDriver.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace inkora::test {

namespace {

// The bar in a window, on a work folder whose printer library is the recording driver at pass 4.
class ToolDialogTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        // m_work keeps its trailing slash because paths below are joined to it with +.
        m_work = m_dir / "Inkora_K4C/";
        WriteFile(m_work + "Inkora.ini", "[setting]\nPrinterDll=Printer\nCurMaterial=PP\n");
        // The feed pulse starts at 100, so a correction of -1 or +1 shows up as 99 or 101.
        WriteFile(m_work + "tyconfig.ini", "[MEDIAFEED]\nnMediaFeedingPulse[3]=100\n");
        WriteFile(m_work + "Config/PP.ini", "[SETTING]\n");
        m_printerDll = RecordingDriver::Install(m_work, "Printer", {{"GetCurrentPass", "4"}});
    }

    void Show(std::chrono::milliseconds jobEndWait = 0ms) {
        // Built afresh on each call, the model reads the work folder as it stands now; a
        // jobEndWait of 600 ms makes OnJobEnd block long enough to observe.
        m_model =
            std::make_unique<CPrintControlModel>(CAppSettings(m_dir.Path()), m_printerState, jobEndWait);
        m_window = std::make_unique<QMainWindow>();
        // The pane is parented to the window and the dialog to the pane, so the window owns and
        // destroys both raw pointers.
        m_pane = new CToolPane(m_window.get());
        m_dialog = new CToolDialog(*m_model, m_pane);
        m_pane->setWidget(m_dialog);
        m_window->addDockWidget(Qt::TopDockWidgetArea, m_pane);
        m_window->setCentralWidget(new QWidget);
        m_window->resize(1400, 400);
        m_window->show();
        QCoreApplication::processEvents();
    }

    template <typename T> T* Child(const char* name) const {
        T* child = m_dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    void StartJob() {
        // USB is marked online before OnJobStart, and events are processed so the strip has
        // reacted to the start before the test goes on.
        m_printerState.usbOnline = true;
        m_model->OnJobStart(m_printerDll);
        QCoreApplication::processEvents();
    }

    std::string m_work;
    std::string m_printerDll;
    std::unique_ptr<CPrintControlModel> m_model;
    std::unique_ptr<QMainWindow> m_window;
    CToolPane* m_pane = nullptr;
    CToolDialog* m_dialog = nullptr;
};

TEST_F(ToolDialogTest, StripIsOneLineInTemplateOrder) {
    Show();
    const char* order[] = {"feedCaption",    "feedPlus",       "feedEdit",   "feedMinus",
                           "bidCaption",     "bidPlus",        "bidEdit",    "bidMinus",
                           "marginCaption",  "marginEdit",     "marginUnit", "feedMarginCaption",
                           "feedMarginEdit", "feedMarginUnit", "taskBox",    "originBox"};
    // Strictly rising x and a top in the upper half of the dialog together mean one row in the
    // listed order.
    int lastX = -1;
    for (const char* name : order) {
        QWidget* w = Child<QWidget>(name);
        EXPECT_GT(w->x(), lastX) << name;
        EXPECT_LT(w->y(), m_dialog->height() / 2) << name;
        lastX = w->x();
    }
    EXPECT_EQ(Child<QLabel>("feedCaption")->text(), QStringLiteral("步进微调:"));
    EXPECT_EQ(Child<QLabel>("bidCaption")->text(), QStringLiteral("双向调整:"));
    EXPECT_EQ(Child<QToolButton>("feedMinus")->text(), QStringLiteral("_"));
    EXPECT_EQ(Child<QLineEdit>("feedEdit")->text(), QStringLiteral("0"));
    EXPECT_EQ(Child<QLineEdit>("feedEdit")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // On this work folder neither the feed margin nor the task boxes belong to the machine.
    EXPECT_FALSE(Child<QWidget>("feedMarginEdit")->isVisible());
    EXPECT_FALSE(Child<QWidget>("taskBox")->isVisible());
    EXPECT_TRUE(Child<QWidget>("marginEdit")->isVisible());
}

TEST_F(ToolDialogTest, UsbIndicatorIsPinnedRightAndShowsTheLink) {
    Show();
    auto* usb = Child<CStaticText>("usbIndicator");
    // The indicator is 180 wide at the pane's right edge and spans its full height; after the
    // window shrinks it stays at the new right edge.
    EXPECT_EQ(usb->geometry(), QRect(m_pane->width() - 180, 0, 180, m_pane->height()));
    m_window->resize(1200, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(usb->x(), m_pane->width() - 180);
    EXPECT_EQ(usb->text().toStdString(), GetLanguageText("TOOLBAR", "42", "USB脱机"));
    // Offline the indicator is red; once usbOnline is set and UpdateUsbIndicator runs, it turns
    // green with white text.
    EXPECT_EQ(usb->BackgroundColor(), QColor(255, 0, 0));
    EXPECT_EQ(usb->font().pointSize(), 20);

    m_printerState.usbOnline = true;
    m_model->UpdateUsbIndicator();
    QCoreApplication::processEvents();
    EXPECT_EQ(usb->text().toStdString(), GetLanguageText("TOOLBAR", "41", "USB联机"));
    EXPECT_EQ(usb->BackgroundColor(), QColor(0, 255, 0));
    EXPECT_EQ(usb->TextColor(), QColor(255, 255, 255));
}

TEST_F(ToolDialogTest, OperatorCorrectsFeedAndBidDuringAJob) {
    Show();
    auto* feed = Child<QLineEdit>("feedEdit");
    EXPECT_FALSE(feed->isEnabled());
    StartJob();
    ASSERT_TRUE(feed->isEnabled());

    feed->selectAll();
    // selectAll makes the typed -1 replace the initial 0.
    QTest::keyClicks(feed, "-1");
    EXPECT_EQ(feed->text(), QStringLiteral("-1"));
    QTest::keyClicks(feed, "x"); // refused by the edit
    EXPECT_EQ(feed->text(), QStringLiteral("-1"));
    // During the job the corrected pulse, 100 - 1 = 99, goes to the material file named by
    // CurMaterial.
    EXPECT_EQ(CIniFile::ReadInt(m_work + "Config/PP.ini", "SETTING", "nMediaFeedingPulse[3]", 0), 99);

    Child<QToolButton>("bidMinus")->click();
    // bidMinus steps from 0 to -1, stores it as PrintBid in tyconfig.ini and sends ChangeBidData
    // -1 as the driver's latest call, after the earlier ChangeFeedingData -1.
    EXPECT_EQ(Child<QLineEdit>("bidEdit")->text(), QStringLiteral("-1"));
    EXPECT_EQ(CIniFile::ReadInt(m_work + "tyconfig.ini", "HEAD_LAYOUT", "PrintBid", 0), -1);
    const auto calls = RecordingDriver::Calls(m_work, "Printer");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ChangeFeedingData -1"), calls.end());
    EXPECT_EQ(calls.back(), "ChangeBidData -1");
    m_model->OnJobEnd(false);
}

TEST_F(ToolDialogTest, JobEndWaitKeepsTheWindowResponsive) {
    Show(600ms);
    StartJob();
    Child<QToolButton>("feedPlus")->click();
    // OnJobEnd(true) runs on its own thread and blocks for the 600 ms wait; the timer ticking
    // every 10 ms on the UI thread shows the event loop kept running.
    std::atomic<bool> ended{false};
    std::thread printing([&] {
        m_model->OnJobEnd(true);
        ended = true;
    });
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // The window follows the job's end while the printing thread still waits.
    QTRY_VERIFY_WITH_TIMEOUT(!Child<QLineEdit>("feedEdit")->isEnabled(), 5000);
    // The edit is already disabled while the thread has not returned.
    EXPECT_FALSE(ended);
    QTRY_VERIFY_WITH_TIMEOUT(ended.load(), 5000);
    printing.join();
    EXPECT_GT(ticks, 10);
    // After the end the edit goes back to 0 and the +1 correction lands in tyconfig.ini: 100 + 1 =
    // 101.
    QTRY_COMPARE(Child<QLineEdit>("feedEdit")->text(), QStringLiteral("0"));
    EXPECT_EQ(CIniFile::ReadInt(m_work + "tyconfig.ini", "MEDIAFEED", "nMediaFeedingPulse[3]", 0), 101);
}

TEST_F(ToolDialogTest, MarginEditRefusesTextThatIsNoNumber) {
    Show();
    auto* margin = Child<QLineEdit>("marginEdit");
    margin->selectAll();
    QTest::keyClicks(margin, "12");
    EXPECT_EQ(CIniFile::ReadInt(m_work + "PrinterChoice.ini", "SET", "nMargin", 0), 12);
    margin->selectAll();
    QTest::keyClick(margin, Qt::Key_Backspace);
    // Emptied text is refused: a tooltip explains and the saved margin stays 12; typing 3 then
    // clears the tooltip and saves 3 to tyconfig.ini.
    EXPECT_FALSE(margin->toolTip().isEmpty());
    EXPECT_EQ(CIniFile::ReadInt(m_work + "PrinterChoice.ini", "SET", "nMargin", 0), 12);
    QTest::keyClicks(margin, "3");
    EXPECT_TRUE(margin->toolTip().isEmpty());
    EXPECT_EQ(CIniFile::ReadInt(m_work + "tyconfig.ini", "PRINT_PARAMETER", "nMargin", 0), 3);
}

TEST_F(ToolDialogTest, TaskBoxesOnTheirMachineType) {
    // choice.ini in the base folder switches the work folder to the machine type with task boxes;
    // the backslash is escaped in the C++ literal.
    WriteFile(m_dir / "choice.ini", "[Inkora]\nWorkDir=Inkora_P4H+W\\\n");
    m_work = m_dir / "Inkora_P4H+W/";
    WriteFile(m_work + "tyconfig.ini", "[UV]\nnAutoBack=0\n");
    Show();
    auto* task = Child<QCheckBox>("taskBox");
    ASSERT_TRUE(task->isVisible());
    EXPECT_TRUE(Child<QCheckBox>("originBox")->isVisible());
    // Checking the task box hides the origin box and stores 2 as nAutoBackOrigion in the UV
    // section.
    task->click();
    EXPECT_TRUE(task->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("originBox")->isVisible());
    EXPECT_EQ(CIniFile::ReadInt(m_work + "tyconfig.ini", "UV", "nAutoBackOrigion", 0), 2);
}

// Every caption shows its whole text in every language: nothing that follows it starts before its text ends.
TEST_F(ToolDialogTest, CaptionsFitInEveryLanguage) {
    // The machine type that shows the most captions: feed margin and both task boxes.
    WriteFile(m_dir / "choice.ini", "[Inkora]\nWorkDir=Inkora_P4H+W\\\n");
    m_work = m_dir / "Inkora_P4H+W/";
    WriteFile(m_work + "tyconfig.ini", "[UV]\nnAutoBack=0\n");
    const char* order[] = {"feedCaption",    "feedPlus",       "feedEdit",   "feedMinus",
                           "bidCaption",     "bidPlus",        "bidEdit",    "bidMinus",
                           "marginCaption",  "marginEdit",     "marginUnit", "feedMarginCaption",
                           "feedMarginEdit", "feedMarginUnit", "taskBox",    "originBox"};
    // Each language builds a new model and window through Show; resetting the window at the end
    // destroys the previous strip before the next one is built.
    for (const char* language : {"english", "chinese", "tchinese"}) {
        SetLanguage(language);
        Show();
        for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
            QWidget* control = Child<QWidget>(order[i]);
            // Only visible labels and check boxes carry caption text; buttons and edits are
            // skipped.
            if (!control->isVisible() ||
                (!qobject_cast<QLabel*>(control) && !qobject_cast<QCheckBox*>(control)))
                continue;
            EXPECT_GE(control->width(), control->sizeHint().width()) << language << " " << order[i];
            const int textEnd = control->x() + control->sizeHint().width();
            // The following widget may start at most 1 pixel before where the caption's text ends.
            EXPECT_LE(textEnd, Child<QWidget>(order[i + 1])->x() + 1) << language << " " << order[i];
        }
        // The strip's size hint must reach the origin box's right edge, so the whole strip fits
        // when docked.
        EXPECT_GE(m_dialog->sizeHint().width(), Child<QWidget>("originBox")->geometry().right());
        m_window.reset();
    }
}

} // namespace

} // namespace inkora::test
