#include "gui/MainFrame.h"

#include "GuiFixture.h"
#include "engine/PrintJob.h"
#include "engine/RipHeader.h"
#include "gui/CommandIds.h"
#include "gui/FilePane.h"
#include "gui/FilterShellListCtrl.h"
#include "gui/FolderPane.h"
#include "gui/PaneFocusFrame.h"
#include "gui/PrintList.h"
#include "gui/PrintMonView.h"
#include "gui/PrintPane.h"
#include "gui/PropPane.h"
#include "gui/PropertyGrid.h"
#include "gui/QueueView.h"
#include "gui/WindowObserver.h"
#include "shell/IniFile.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>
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
    QTreeWidget* properties = m_frame->PropPane()->Grid()->Tree();
    properties->setCurrentItem(properties->topLevelItem(0));
    auto* description = m_frame->PropPane()->findChild<QLabel*>("propertyDescription");
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->text().contains("Width of the output image"))
        << description->text().toStdString();
    const QString englishYes = QCoreApplication::translate("QPlatformTheme", "&Yes");

    // A switch answered Yes stores the language, relabels at once and asks the window to close.
    CMessageBox::SetNextAnswers({true, false}); // switch: yes; the exit question that follows: no
    m_frame->Action(ID_LANGUAGE_CHINESE)->trigger();
    EXPECT_EQ(CIniFile::ReadString(m_settings.m_strLanguageIni, "LAN", "Language"), "chinese");
    EXPECT_EQ(m_frame->PrintPane()->List()->headerItem()->text(0).toStdString(),
              GetLanguageText("PANE", "21", "ERROR"));
    EXPECT_NE(m_frame->PrintPane()->List()->headerItem()->text(0), "File");
    // Nothing stays in English: the selected property's description and Qt's own buttons follow too.
    EXPECT_TRUE(description->text().contains(QString::fromStdString(GetLanguageText("PANE", "310", "ERROR"))))
        << description->text().toStdString();
    EXPECT_FALSE(description->text().contains("Width"));
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), englishYes);
    ASSERT_TRUE(QTest::qWaitFor([] { return CMessageBox::ShownTexts().size() == 2; }));
    EXPECT_TRUE(m_frame->isVisible()); // the exit question was answered No
    // The language items keep their own texts.
    EXPECT_EQ(Text(ID_LANGUAGE_ENGLISH), "English");
    EXPECT_EQ(Text(ID_LANGUAGE_TCHINESE).toStdString(), "繁體中文");
}

// Every value of a language file that the other file does not share (texts of three or more characters).
QSet<QString> OnlyIn(const std::string& language, const std::string& other) {
    const auto values = [](const std::string& name) {
        QSet<QString> set;
        const QStringList lines =
            QString::fromStdString(ReadFile(SourceDir() + "data/Language/" + name + ".ini")).split('\n');
        for (const QString& line : lines)
            if (const qsizetype eq = line.indexOf('=');
                eq > 0 && !line.startsWith(';') && !line.startsWith('['))
                set << line.mid(eq + 1).trimmed();
        return set;
    };
    QSet<QString> only = values(language) - values(other);
    only.removeIf([](const QString& text) { return text.size() < 3; });
    return only;
}

// Every text the window shows now: captions, labels, buttons, tabs, actions, tips, cells and headers.
QStringList WindowTexts(QMainWindow& frame) {
    QStringList texts{frame.statusBar()->currentMessage()};
    QList<QWidget*> widgets = frame.findChildren<QWidget*>();
    widgets << &frame;
    for (QWidget* w : widgets) {
        texts << w->windowTitle() << w->toolTip() << w->statusTip();
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        for (QAction* action : w->actions())
            texts << action->text() << action->iconText() << action->statusTip() << action->toolTip();
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            for (int c = 0; c < model->columnCount(view->rootIndex()); ++c)
                texts << model->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
                for (int c = 0; c < model->columnCount(view->rootIndex()); ++c)
                    texts << model->index(r, c, view->rootIndex()).data().toString();
        }
    }
    // A cell may join several texts ("Copies: 1\tProgress: 30% "): each part counts.
    QStringList parts;
    for (const QString& text : texts)
        for (const QString& part : text.split(QRegularExpression(QStringLiteral("\t|: "))))
            parts << part.trimmed();
    return parts;
}

// A switch answered Yes and then kept open (No to the exit question): nothing of the old language is left,
// and the property pane still names the open file.
TEST_F(MainFrameTest, ALanguageSwitchLeavesNoOldText) {
    auto job = std::make_shared<CPrintJob>("/jobs/a.prn", 2);
    m_frame->AddPrintJob(job);
    job->SetStatus(CPrintJob::kPrinting);
    job->SetProgress(30);
    m_frame->OnStatusChanged(job, 1);
    m_frame->PropPane()->SetCaptionName("a.prn");
    QStatusTipEvent tip(m_frame->Action(ID_FILE_OPEN)->statusTip()); // the mouse rests on Open
    QApplication::sendEvent(m_frame.get(), &tip);
    QSet<QString> english = OnlyIn("english", "chinese");
    english.remove("Progress"); // the job tab's fixed caption, in every language
    QStringList before;
    for (const QString& text : WindowTexts(*m_frame))
        if (english.contains(text))
            before << text;
    ASSERT_TRUE(before.contains("Copies")) << before.join(" | ").toStdString();
    ASSERT_TRUE(before.contains("Open a print file"));

    CMessageBox::SetNextAnswers({true, false});
    m_frame->Action(ID_LANGUAGE_CHINESE)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return CMessageBox::ShownTexts().size() == 2; }));
    QStringList left;
    for (const QString& text : WindowTexts(*m_frame))
        if (english.contains(text))
            left << text;
    EXPECT_TRUE(left.isEmpty()) << left.join(" | ").toStdString();
    EXPECT_EQ(m_frame->PropPane()->windowTitle(), "a.prn");
}

// On a 1024 x 700 screen, in every language, the window keeps that size and every pane, bar and the status
// bar get at least the room their controls need.
TEST_F(MainFrameTest, EverythingFitsAt1024By700) {
    for (const char* language : {"english", "chinese", "tchinese"}) {
        SetLanguage(language);
        CMainFrame frame(m_settings, m_layout, m_printerState);
        frame.ApplyLanguage();
        const QSize screen = frame.screen()->availableGeometry().size();
        EXPECT_LE(frame.width(), screen.width()) << "a first start fits the screen";
        EXPECT_LE(frame.height(), screen.height());
        frame.resize(1024, 700);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        EXPECT_EQ(frame.size(), QSize(1024, 700)) << language;
        QList<QWidget*> parts = {frame.menuBar(), frame.statusBar(), frame.View()};
        for (QDockWidget* dock : frame.findChildren<QDockWidget*>())
            parts << dock->widget();
        for (QToolBar* bar : frame.findChildren<QToolBar*>())
            parts << bar;
        for (QWidget* part : parts) {
            const QSize need = part->minimumSizeHint().expandedTo(part->minimumSize());
            EXPECT_GE(part->width(), need.width()) << language << " " << part->objectName().toStdString();
            EXPECT_GE(part->height(), need.height()) << language << " " << part->objectName().toStdString();
        }
        // No toolbar button is pushed into the overflow menu.
        for (QToolBar* bar : frame.findChildren<QToolBar*>())
            for (QAction* action : bar->actions())
                EXPECT_TRUE(bar->widgetForAction(action)->isVisible()) << language;
        CMessageBox::SetNextAnswers({true});
        frame.close();
    }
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
    EXPECT_TRUE(m_frame->isVisible()); // No to the exit question: running on the new paths
}

TEST_F(MainFrameTest, TheLanguageMenuMarksTheCurrentLanguage) {
    const int ids[] = {ID_LANGUAGE_CHINESE, ID_LANGUAGE_ENGLISH, ID_LANGUAGE_TCHINESE};
    const auto marks = [&] {
        QList<bool> checked;
        for (const int id : ids)
            checked << m_frame->Action(id)->isChecked();
        return checked;
    };
    EXPECT_EQ(marks(), QList<bool>({false, true, false}));
    ASSERT_NE(m_frame->Action(ID_LANGUAGE_ENGLISH)->actionGroup(), nullptr);
    EXPECT_TRUE(m_frame->Action(ID_LANGUAGE_ENGLISH)->actionGroup()->isExclusive());
    SetLanguage("chinese");
    m_frame->UpdateCommandUI();
    EXPECT_EQ(marks(), QList<bool>({true, false, false}));
    // No to the switch keeps the mark where the file has it; the texts stay fixed.
    CMessageBox::SetNextAnswers({false});
    m_frame->Action(ID_LANGUAGE_TCHINESE)->trigger();
    EXPECT_EQ(marks(), QList<bool>({true, false, false}));
    EXPECT_EQ(Text(ID_LANGUAGE_TCHINESE), QString::fromUtf8("繁體中文"));
}

// The job pane: "Progress" first and shown, "Queue" beside it, its text from the language file.
TEST_F(MainFrameTest, TheJobPaneHasAQueueTabBesideProgress) {
    QTabWidget* tabs = m_frame->PrintPane()->Tabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::South);
    EXPECT_EQ(tabs->currentIndex(), int(CPrintPane::kProgressTab));
    EXPECT_EQ(tabs->widget(CPrintPane::kProgressTab), m_frame->PrintPane()->List());
    EXPECT_EQ(tabs->widget(CPrintPane::kQueueTab), m_frame->PrintPane()->Queue());
    EXPECT_EQ(tabs->tabText(CPrintPane::kProgressTab), "Progress");
    EXPECT_EQ(tabs->tabText(CPrintPane::kQueueTab), "Queue");
    for (const auto& [language, text] : {std::pair{"chinese", "队列"}, std::pair{"tchinese", "佇列"}}) {
        SetLanguage(language);
        m_frame->ApplyLanguage();
        EXPECT_EQ(tabs->tabText(CPrintPane::kQueueTab), QString::fromUtf8(text));
    }
}

TEST_F(MainFrameTest, LayoutAndRecentFilesSurviveARestart) {
    m_frame->PropPane()->hide();
    m_frame->DocumentOpened(m_dir / "a.prn");
    m_frame->DocumentOpened(m_dir / "b.prn");
    // A preview opened from the file list counts as its print file, listed once.
    m_frame->DocumentOpened(m_dir / "a.prn.bmp");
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

    // A list stored with previews in it loads as the print files, each once.
    settings.setValue("RecentFiles/files", QStringList{"/jobs/c.prt.bmp", "/jobs/c.prt", "/jobs/d.prn.bmp"});
    next.RestoreLayout(settings);
    EXPECT_EQ(next.RecentFiles().Files(), QStringList({"/jobs/c.prt", "/jobs/d.prn"}));
}

// Pause acts only on a printing or paused job, and its label says what a click does: with nothing printing,
// or with a job that waits or has ended, it says Pause, stays enabled and a click changes nothing.
TEST_F(MainFrameTest, ThePauseLabelFollowsThePrintingJob) {
    const auto pauseText = [&] { return Text(ID_PRINTMON_PAUSE); };
    m_frame->Action(ID_PRINTMON_PAUSE)->trigger(); // nothing listed
    EXPECT_EQ(pauseText(), "P&ause");
    EXPECT_TRUE(m_frame->Action(ID_PRINTMON_PAUSE)->isEnabled());

    for (const int status :
         {CPrintJob::kWaiting, CPrintJob::kHeld, CPrintJob::kFinished, CPrintJob::kFailed}) {
        auto job = std::make_shared<CPrintJob>("/jobs/a.prn", 1);
        m_frame->AddPrintJob(job);
        job->SetStatus(status);
        m_frame->Action(ID_PRINTMON_PAUSE)->trigger();
        QMenu* menu = m_frame->PrintPane()->List()->CreateContextMenu(m_frame.get());
        menu->actions()[3]->trigger(); // "pause print job" of the row
        delete menu;
        EXPECT_EQ(pauseText(), "P&ause") << status;
        EXPECT_EQ(job->PollControl(), CPrintJob::kNoRequest) << status;
    }

    // The next job prints under Pause, and a click pauses it.
    auto next = std::make_shared<CPrintJob>("/jobs/b.prn", 1);
    m_frame->AddPrintJob(next);
    next->SetStatus(CPrintJob::kPrinting);
    m_frame->OnStatusChanged(next, 1);
    EXPECT_EQ(pauseText(), "P&ause");
    m_frame->Action(ID_PRINTMON_PAUSE)->trigger();
    EXPECT_EQ(next->PollControl(), CPrintJob::kPauseRequest);
    EXPECT_EQ(pauseText(), "&Resume");
    // Paused, then cancelled while paused: the label goes back to Pause with the job's end.
    next->SetStatus(CPrintJob::kPaused);
    m_frame->OnStatusChanged(next, 1);
    EXPECT_EQ(pauseText(), "&Resume");
    next->SetStatus(CPrintJob::kCancelled);
    m_frame->OnStatusChanged(next, 1);
    EXPECT_EQ(pauseText(), "P&ause");
}

// The property pane's caption names what its values describe: the print file behind an opened preview,
// or the network job whose header arrived; a folder report from a printing thread changes no current folder.
TEST_F(MainFrameTest, PropertyCaptionNamesTheShownHeaderAndFolderReportsLeaveTheCurrentFolder) {
    CPropPane* pane = m_frame->PropPane();
    pane->setWindowTitle(QStringLiteral("a.prn")); // as the document open sets it
    m_frame->DocumentOpened(m_dir / "a.prn.bmp");
    EXPECT_EQ(pane->windowTitle(), "a.prn");

    RipHeader header;
    header.xdpi = 720;
    header.ydpi = 360;
    header.width = 7200;
    header.height = 3600;
    CWindowObserver observer(m_frame.get());
    const auto before = std::filesystem::current_path();
    std::thread([&] {
        observer.OnHeaderReceived(header);
        observer.OnCurrentFolder(m_dir / "Inkora_K4C");
    }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Value(0) == 25; }));
    EXPECT_EQ(pane->windowTitle().toStdString(), CPrintJob::kNetworkJobPath);
    const QString folder = QString::fromStdString(m_dir / "Inkora_K4C");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->FilePane()->List()->CurrentFolder() == folder; }));
    EXPECT_EQ(m_frame->FolderPane()->CurrentFolder(), folder);
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(MainFrameTest, F6AndShiftF6MoveTheFocusThroughThePanes) {
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    EXPECT_EQ(m_frame->Action(ID_NEXT_PANE)->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(m_frame->Action(ID_PREV_PANE)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6));
    const QList<QWidget*> order = {m_frame->PrintControlPane(), m_frame->FolderPane(),
                                   m_frame->FilePane(),         m_frame->View(),
                                   m_frame->PropPane(),         m_frame->PrintPane()};
    auto focusedPane = [&] {
        const QWidget* focus = QApplication::focusWidget();
        for (qsizetype i = 0; i < order.size(); ++i)
            if (focus && (order[i] == focus || order[i]->isAncestorOf(focus)))
                return i;
        return qsizetype(-1);
    };
    // Each move shows a frame around the pane that took the focus.
    auto press = [&](QKeyCombination key) {
        QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : m_frame.get();
        QTest::keyClick(receiver, key.key(), key.keyboardModifiers());
        const qsizetype pane = focusedPane();
        const CPaneFocusFrame* frame = m_frame->FocusFrame();
        EXPECT_TRUE(frame->isVisible());
        if (pane >= 0) {
            EXPECT_EQ(frame->Pane(), order[pane]);
            EXPECT_EQ(frame->geometry(),
                      QRect(order[pane]->mapTo(m_frame.get(), QPoint()), order[pane]->size()));
        }
        return pane;
    };
    const qsizetype first = press(Qt::Key_F6);
    ASSERT_GE(first, 0);
    for (qsizetype i = 1; i <= order.size(); ++i)
        EXPECT_EQ(press(Qt::Key_F6), (first + i) % order.size()) << i;
    EXPECT_EQ(press(Qt::SHIFT | Qt::Key_F6), (first + order.size() - 1) % order.size());
    EXPECT_EQ(press(Qt::SHIFT | Qt::Key_F6), (first + order.size() - 2) % order.size());

    // A hidden pane is passed over.
    m_frame->Action(ID_VIEW_PROPERTY)->trigger();
    m_frame->View()->setFocus();
    EXPECT_EQ(press(Qt::Key_F6), order.indexOf(m_frame->PrintPane()));
}

} // namespace
} // namespace inkora::test
