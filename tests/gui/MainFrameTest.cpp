#include "gui/MainFrame.h"

#include "GuiFixture.h"
#include "engine/PrintJob.h"
#include "gui/CommandIds.h"
#include "gui/PrintList.h"
#include "gui/PrintPane.h"
#include "gui/PropPane.h"
#include "gui/PropertyGrid.h"
#include "gui/WindowObserver.h"
#include "shell/IniFile.h"

#include <QDockWidget>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <thread>

namespace inkora::test {
namespace {

class MainFrameTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        SetLanguage("english");
        m_frame = std::make_unique<CMainFrame>(m_settings, m_layout, m_printerState);
        m_frame->ApplyLanguage();
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    QStringList BarTexts() const {
        QStringList texts;
        for (QAction* a : m_frame->menuBar()->actions())
            texts << a->text();
        return texts;
    }
    QString Text(int id) const { return m_frame->Action(id)->text(); }

    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(MainFrameTest, CaptionAndTextsFollowTheLanguageFile) {
    EXPECT_EQ(m_frame->windowTitle(), "Inkora - Tessaly");
    EXPECT_EQ(BarTexts(), QStringList({"&File", "|", "&Window", "&Language", "&Machine type", "&Help"}));
    EXPECT_EQ(Text(ID_APP_EXIT), "E&xit");
    EXPECT_EQ(m_frame->Action(ID_FILE_OPEN)->statusTip(), "Open a print file");
    EXPECT_EQ(m_frame->Action(ID_APP_EXIT)->statusTip(), "");
    EXPECT_EQ(m_frame->PrintPane()->List()->headerItem()->text(0), "File");
    EXPECT_EQ(m_frame->PropPane()->Grid()->Name(7), "X copies");
    EXPECT_EQ(m_frame->PropPane()->windowTitle(), "Properties");

    // A switch answered Yes stores the language, relabels at once and asks the window to close.
    CMessageBox::SetNextAnswers({true, false}); // switch: yes; the exit question that follows: no
    m_frame->Action(ID_LANGUAGE_CHINESE)->trigger();
    EXPECT_EQ(CIniFile::ReadString(m_settings.m_strLanguageIni, "LAN", "Language"), "chinese");
    EXPECT_EQ(m_frame->PrintPane()->List()->headerItem()->text(0).toStdString(),
              GetLanguageText("PANE", "21", "ERROR"));
    EXPECT_NE(m_frame->PrintPane()->List()->headerItem()->text(0), "File");
    ASSERT_TRUE(QTest::qWaitFor([] { return CMessageBox::ShownTexts().size() == 2; }));
    EXPECT_TRUE(m_frame->isVisible()); // the exit question was answered No
    // The language items keep their own texts.
    EXPECT_EQ(Text(ID_LANGUAGE_ENGLISH), "English");
    EXPECT_EQ(Text(ID_LANGUAGE_TCHINESE).toStdString(), "繁體中文");
}

TEST_F(MainFrameTest, EmptyLanguageFolderShowsTheDefaults) {
    std::filesystem::remove_all(m_dir / "Language");
    std::filesystem::create_directories(m_dir / "Language");
    m_frame->ApplyLanguage();
    EXPECT_EQ(BarTexts(), QStringList({"ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "机器类型"}));
    EXPECT_EQ(m_frame->PropPane()->Grid()->Name(0), "ERROR");
    CMessageBox::SetNextAnswers({false});
    m_frame->close();
    EXPECT_EQ(CMessageBox::ShownTexts(), QStringList({""}));
}

TEST_F(MainFrameTest, ExitAsksOnceAndNoKeepsTheWindow) {
    CMessageBox::SetNextAnswers({false});
    m_frame->Action(ID_APP_EXIT)->trigger();
    QTest::qWait(20);
    EXPECT_EQ(CMessageBox::ShownTexts(), QStringList({"Exit Inkora?"}));
    EXPECT_TRUE(m_frame->isVisible());

    CMessageBox::SetNextAnswers({true});
    bool closing = false;
    QObject::connect(m_frame.get(), &CMainFrame::Closing, [&] { closing = true; });
    m_frame->Action(ID_APP_EXIT)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_frame->isVisible(); }));
    EXPECT_TRUE(closing);
    EXPECT_EQ(CMessageBox::ShownTexts().size(), 1);
}

TEST_F(MainFrameTest, JobCommandsActOnTheListedJob) {
    // Pause and Resume with an empty list do nothing; Stop still asks.
    m_frame->OnPause();
    EXPECT_TRUE(m_frame->CaptionIsPause());
    CMessageBox::SetNextAnswers({true});
    m_frame->OnStop();
    EXPECT_EQ(CMessageBox::ShownTexts().size(), 1);

    auto job = std::make_shared<CPrintJob>("/jobs/a.prn", 1);
    CWindowObserver observer(m_frame.get());
    std::thread([&] { observer.OnJobAdded(job); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->PrintPane()->List()->topLevelItemCount() == 1; }));
    job->SetStatus(CPrintJob::kPrinting);
    m_frame->Action(ID_PRINTMON_PAUSE)->trigger();
    EXPECT_FALSE(m_frame->CaptionIsPause());
    EXPECT_EQ(Text(ID_PRINTMON_PAUSE), "&Resume");
    EXPECT_EQ(job->PollControl(), CPrintJob::kPauseRequest);
    job->SetStatus(CPrintJob::kPaused);
    m_frame->Action(ID_PRINTMON_PAUSE)->trigger();
    EXPECT_TRUE(m_frame->CaptionIsPause());
    EXPECT_EQ(Text(ID_PRINTMON_PAUSE), "P&ause");
    EXPECT_EQ(job->PollControl(), CPrintJob::kResumeRequest);

    CMessageBox::SetNextAnswers({false});
    m_frame->Action(ID_PRINTMON_STOP)->trigger();
    EXPECT_EQ(job->PollControl(), CPrintJob::kResumeRequest); // No: nothing changed
    CMessageBox::SetNextAnswers({true});
    m_frame->Action(ID_PRINTMON_STOP)->trigger();
    EXPECT_EQ(job->PollControl(), CPrintJob::kCancelRequest);

    // Status reports from a printing thread reach the row on the UI thread.
    job->SetProgress(30);
    std::thread([&] { observer.OnStatusChanged(job, 1); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return m_frame->PrintPane()->List()->topLevelItem(0)->text(2) == "Copies: 1\tProgress: 30% ";
    }));

    // A network job's header reaches the property pane as it arrives.
    RipHeader header;
    header.xdpi = 720;
    header.ydpi = 600;
    header.width = 7200;
    std::thread([&] { observer.OnHeaderReceived(header); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->PropPane()->Value(3) == 720; }));
    EXPECT_EQ(m_frame->PropPane()->Value(0), 25);

    // Once detached, reports no longer reach the window.
    observer.Detach();
    job->SetProgress(60);
    observer.OnStatusChanged(job, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_frame->PrintPane()->List()->topLevelItem(0)->text(2), "Copies: 1\tProgress: 30% ");
}

TEST_F(MainFrameTest, WindowCommandsToggleTheirPanesAndPrintSettingsFollowsIdle) {
    QAction* print = m_frame->Action(ID_VIEW_PRINT);
    EXPECT_TRUE(print->isChecked());
    print->trigger();
    EXPECT_TRUE(m_frame->PrintPane()->isHidden());
    EXPECT_FALSE(print->isChecked());
    print->trigger();
    EXPECT_FALSE(m_frame->PrintPane()->isHidden());
    EXPECT_TRUE(print->isChecked());

    m_printerState.printerIdle = false;
    m_frame->UpdateCommandUI();
    EXPECT_FALSE(m_frame->Action(ID_FILE_PRINT_SETUP)->isEnabled());
    m_printerState.printerIdle = true;
    m_frame->UpdateCommandUI();
    EXPECT_TRUE(m_frame->Action(ID_FILE_PRINT_SETUP)->isEnabled());
}

TEST_F(MainFrameTest, MachineTypeSwitchAsksWritesAndCloses) {
    QMenu* menu = m_frame->findChild<QMenu*>("machineTypeMenu");
    ASSERT_NE(menu, nullptr);
    const auto items = menu->actions();
    EXPECT_TRUE(items[0]->isChecked());
    CMessageBox::SetNextAnswers({});
    items[0]->trigger(); // already selected: nothing
    EXPECT_TRUE(CMessageBox::ShownTexts().isEmpty());
    CMessageBox::SetNextAnswers({false});
    items[2]->trigger();
    EXPECT_EQ(CIniFile::ReadString(m_settings.ChoiceIni(), "Inkora", "WorkDir"), "Inkora_K4C\\");
    CMessageBox::SetNextAnswers({true, false});
    items[2]->trigger();
    EXPECT_EQ(CIniFile::ReadString(m_settings.ChoiceIni(), "Inkora", "WorkDir"), "Inkora_L2\\");
    EXPECT_EQ(m_settings.m_strWorkDir, m_dir / "Inkora_L2/");
    ASSERT_TRUE(QTest::qWaitFor([] { return CMessageBox::ShownTexts().size() == 2; }));
    EXPECT_TRUE(items[2]->isChecked());
}

TEST_F(MainFrameTest, LayoutAndRecentFilesSurviveARestart) {
    m_frame->PropPane()->hide();
    m_frame->DocumentOpened(m_dir / "a.prn");
    m_frame->DocumentOpened(m_dir / "b.prn");
    {
        QSettings settings(QStringLiteral("KWTDZ"), QStringLiteral("Inkora"));
        m_frame->SaveLayout(settings);
    }
    CMainFrame next(m_settings, m_layout, m_printerState);
    QSettings settings(QStringLiteral("KWTDZ"), QStringLiteral("Inkora"));
    next.RestoreLayout(settings);
    EXPECT_TRUE(next.PropPane()->isHidden());
    EXPECT_EQ(next.RecentFiles().Files(), QStringList({QString::fromStdString(m_dir / "b.prn"),
                                                       QString::fromStdString(m_dir / "a.prn")}));
}

} // namespace
} // namespace inkora::test
