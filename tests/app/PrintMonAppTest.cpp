/*
 * Runs the whole window program, CPrintMonApp, against a temporary program folder and drives it as
 * an operator would. SetUp builds that folder: the language files, a choice file naming the work
 * folder, a work-folder settings file naming the printer library and the hot folder, a recording
 * driver installed as that printer, and one four-line print file. It also moves the user settings
 * into the temporary folder and makes message boxes answer themselves. Each test connects a lambda
 * to the Running signal that drives the window and then closes the main frame, which lets Run
 * return its exit code. Some tests start the staged executable as a second process to check how a
 * second start reaches the running window.
 */
#include "PrintMonApp.h"

#include "SecondStart.h"
#include "engine/PrintJob.h"
#include "engine/RipHeader.h"
#include "gui/CommandIds.h"
#include "gui/FilePane.h"
#include "gui/FilterShellListCtrl.h"
#include "gui/FolderPane.h"
#include "gui/MainFrame.h"
#include "gui/MessageBox.h"
#include "gui/PrintList.h"
#include "gui/PrintPane.h"
#include "gui/PropPane.h"
#include "gui/PropertyGrid.h"
#include "gui/QueueModel.h"
#include "gui/QueueView.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"

#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace inkora::test {
namespace {

// A print file of one-plane lines of two bytes (16 pixels).
std::string PrintFileBytes(const std::vector<std::string>& lines) {
    RipHeader h;
    h.xdpi = 720;
    h.ydpi = 600;
    // Two bytes per line on one plane hold 16 pixels, one bit each.
    h.byteperline = 2;
    h.width = 16;
    // The height is the number of lines given, so the header agrees with the data that follows.
    h.height = static_cast<std::uint32_t>(lines.size());
    h.color = 1;
    // The buffer is zero-filled to the header size before ToBytes writes into it; the lines follow
    // with no padding between them.
    std::string bytes(RipHeader::kSize, '\0');
    h.ToBytes(reinterpret_cast<unsigned char*>(bytes.data()));
    for (const auto& line : lines)
        bytes += line;
    return bytes;
}

// A program folder whose machine type prints on the recording driver, and one print file to open.
class PrintMonAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language files come from the source tree, so the window shows the English texts the
        // tests compare against.
        for (const char* f : {"Language.ini", "english.ini", "chinese.ini", "tchinese.ini"})
            WriteFile(m_dir / (std::string("Language/") + f), ReadFile(SourceDir() + "data/Language/" + f));
        // choice.ini sends the program to the Inkora_K4C work folder, whose Inkora.ini names the
        // printer library and the hot folder; the doubled backslash in the literal writes one
        // backslash at the end of the folder name.
        WriteFile(m_dir / "choice.ini", "[Inkora]\nWorkDir=Inkora_K4C\\\n");
        WriteFile(m_dir / "Inkora_K4C/Inkora.ini", "[setting]\nPrinterDll=Printer\nHotFolder=HotFolder\n");
        std::filesystem::create_directories(m_dir / "Inkora_K4C/HotFolder");
        // Installed under the library name Inkora.ini gives, so the calls printing makes can be
        // listed afterwards by CallNames.
        RecordingDriver::Install(m_dir / "Inkora_K4C", "Printer");
        // Four lines, one of them two zero bytes.
        WriteFile(m_dir / "jobs/a.prn",
                  PrintFileBytes({"\x01\x02", "\x03\x04", std::string(2, '\0'), "\x05\x06"}));
        // User settings such as the recent files go to the temporary folder rather than the
        // account's own store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir / "settings"));
        m_commandLine.appDir = m_dir.Path();
        m_commandLine.port = 0;          // any free port
        CMessageBox::SetNextAnswers({}); // every question answered Yes
    }
    void TearDown() override { CMessageBox::StopAnswering(); }

    // Looks through the top-level widgets for the main frame; gives nullptr when none is left.
    static CMainFrame* Frame() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* frame = qobject_cast<CMainFrame*>(w))
                return frame;
        return nullptr;
    }

    TempDir m_dir;
    CCommandLine m_commandLine;
    // Qt needs argc and argv to stay valid while its application object lives, so they are members
    // that outlive each app built from them.
    int m_argc = 1;
    char m_name[8] = "inkora";
    char* m_argv[2] = {m_name, nullptr};
};

TEST_F(PrintMonAppTest, PrintsTheOpenFileFromTheWindowOnThePrinter) {
    // The command-line file is opened at start and listed in the print list.
    m_commandLine.file = m_dir / "jobs/a.prn";
    CPrintMonApp app(m_argc, m_argv, m_commandLine);
    std::shared_ptr<CPrintJob> job;
    auto drive = [&] {
        CMainFrame* frame = Frame();
        ASSERT_NE(frame, nullptr);
        CPrintList* list = frame->PrintPane()->List();
        // The opened file's listed job (the open may still be handling events when this runs).
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }));
        // Print queues the open file; its job must reach kFinished within 20 s and its row must
        // then read "Printed".
        frame->Action(ID_PRINTMON_PRINT)->trigger();
        job = list->JobAt(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return job->Status() == CPrintJob::kFinished; }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->topLevelItem(0)->text(1) == "Printed"; }));
    };
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        drive();
        // Closing the frame ends Run's event loop, so the checks after Run run once the program
        // has stopped.
        Frame()->close();
    });
    EXPECT_EQ(app.Run(), 0);
    ASSERT_TRUE(job);
    // The driver must have been called with EndRipData during the job.
    const auto calls = RecordingDriver::CallNames(m_dir / "Inkora_K4C", "Printer");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "EndRipData"), calls.end());
    // The recent files were saved at exit.
    QSettings store(QStringLiteral("KWTDZ"), QStringLiteral("Inkora"));
    EXPECT_TRUE(store.value("RecentFiles/files")
                    .toStringList()
                    .contains(QString::fromStdString(m_dir / "jobs/a.prn")));
}

TEST_F(PrintMonAppTest, ExitWhileAJobPrintsLetsTheJobEndFirst) {
    // Each driver write waits 40 ms, so the 30 lines keep the job printing when the frame closes.
    RecordingDriver::Install(m_dir / "Inkora_K4C", "Printer", {{"WriteDelayMs", "40"}});
    WriteFile(m_dir / "jobs/slow.prn", PrintFileBytes(std::vector<std::string>(30, "\x0f\xf0")));
    m_commandLine.file = m_dir / "jobs/slow.prn";
    CPrintMonApp app(m_argc, m_argv, m_commandLine);
    std::shared_ptr<CPrintJob> job;
    auto drive = [&] {
        CPrintList* list = Frame()->PrintPane()->List();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }));
        Frame()->Action(ID_PRINTMON_PRINT)->trigger();
        job = list->JobAt(0);
        // Only kPrinting is awaited, so the close below comes in the middle of the job.
        ASSERT_TRUE(QTest::qWaitFor([&] { return job->Status() == CPrintJob::kPrinting; }, 20000));
    };
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        drive();
        Frame()->close();
    });
    EXPECT_EQ(app.Run(), 0);
    ASSERT_TRUE(job);
    // Run returned only once the job had reached kFinished, so exit did not cut it off.
    EXPECT_EQ(job->Status(), CPrintJob::kFinished);
}

// The queue tab shows the service's jobs as they change and acts on them: a second job waits while the first
// prints, is held, then cancelled, and the first one ends up printed in the history.
TEST_F(PrintMonAppTest, TheQueueTabFollowsTheJobsAndActsOnThem) {
    // The delay keeps the first job printing long enough for a second one to queue behind it.
    RecordingDriver::Install(m_dir / "Inkora_K4C", "Printer", {{"WriteDelayMs", "40"}});
    WriteFile(m_dir / "jobs/slow.prn", PrintFileBytes(std::vector<std::string>(30, "\x0f\xf0")));
    m_commandLine.file = m_dir / "jobs/slow.prn";
    CPrintMonApp app(m_argc, m_argv, m_commandLine);
    auto drive = [&] {
        CQueueView* queue = Frame()->PrintPane()->Queue();
        CQueueModel* model = queue->QueueModel();
        ASSERT_NE(model, nullptr);
        // Gives the first row of the queue model whose state text matches, or -1 when none does.
        const auto rowIn = [&](const QString& state) {
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->index(row, CQueueModel::kState).data().toString() == state)
                    return row;
            return -1;
        };
        CPrintList* list = Frame()->PrintPane()->List();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }));
        Frame()->Action(ID_PRINTMON_PRINT)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowIn("Printing") >= 0; }, 20000));
        // A second Print of the same file queues another job, which waits behind the one printing.
        Frame()->Action(ID_PRINTMON_PRINT)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowIn("Waiting") >= 0; }));
        const std::uint64_t second = model->Record(rowIn("Waiting")).id;
        // The newer job has the higher id.
        EXPECT_GT(second, model->Record(rowIn("Printing")).id);

        // Rows are looked up by id in the model the view shows, whose row order need not match
        // CQueueModel's, which is why rowIn's rows are not used for selecting.
        const auto select = [&](std::uint64_t id) {
            const QAbstractItemModel* shown = queue->model();
            for (int row = 0; row < shown->rowCount(); ++row)
                if (shown->index(row, CQueueModel::kId).data().toULongLong() == id)
                    queue->selectRow(row);
        };
        select(second);
        // Carry acts on the row just selected; the held job must show "Held" with the second job's
        // id.
        queue->Carry(CQueueView::kHold);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowIn("Held") >= 0; }));
        EXPECT_EQ(model->Record(rowIn("Held")).id, second);
        // Selected again before the cancel, since the hold may have moved the job to another row.
        select(second);
        queue->Carry(CQueueView::kCancel);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowIn("Cancelled") >= 0; }));
        EXPECT_EQ(model->Record(rowIn("Cancelled")).id, second);
        // The first job still ends printed; then no job is live and its row reads all 30 of 30
        // lines.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowIn("Printed") >= 0; }, 20000));
        EXPECT_EQ(model->LiveCount(), 0);
        EXPECT_EQ(model->index(rowIn("Printed"), CQueueModel::kProgress).data().toString(),
                  "30 / 30 lines (100%)");
    };
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        drive();
        Frame()->close();
    });
    EXPECT_EQ(app.Run(), 0);
}

// bad.prn dropped on the window after a good file: one message that says why, no values under its name in
// the property pane, its row listed with the reason, and Print then says that no document is open.
TEST_F(PrintMonAppTest, AFileThatIsNotAPrintFileSaysWhyAndLeavesNoDocumentOpen) {
    // a.prn opens first, so there is a document whose values the bad file must clear.
    m_commandLine.file = m_dir / "jobs/a.prn";
    const std::string bad = m_dir / "jobs/bad.prn";
    // Ten bytes, shorter than the 48-byte header, so the open fails with that reason.
    WriteFile(bad, "0123456789");
    CPrintMonApp app(m_argc, m_argv, m_commandLine);
    auto drive = [&] {
        CMainFrame* frame = Frame();
        ASSERT_NE(frame, nullptr);
        CPrintList* list = frame->PrintPane()->List();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }));
        QTreeWidget* properties = frame->PropPane()->Grid()->Tree();
        // Row 6 holds bytes per line, 2 for a.prn.
        EXPECT_EQ(properties->topLevelItem(6)->text(1), "2") << "a.prn's bytes per line";

        // Messages are counted from here, so only those the drop causes are compared.
        const qsizetype shown = CMessageBox::ShownTexts().size();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(bad))});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the window: the application would route a drop only while a drag is in progress.
        static_cast<QObject*>(frame)->event(&drop);
        ASSERT_EQ(CMessageBox::ShownTexts().size(), shown + 1);
        EXPECT_EQ(CMessageBox::ShownTexts().back().toStdString(),
                  bad + ": not a print file: shorter than its 48-byte header");
        EXPECT_EQ(frame->PropPane()->windowTitle(), "bad.prn");
        // Rows 0 to 6 and the passes row hold the file's values and must all be empty; copies is a
        // layout value and keeps its 1.
        for (int i : {0, 1, 2, 3, 4, 5, 6, int(CPropPane::kPasses)})
            EXPECT_EQ(properties->topLevelItem(i)->text(1), "") << i;
        EXPECT_EQ(properties->topLevelItem(CPropPane::kCopies)->text(1), "1") << "the layout values stay";
        // The bad file's row takes the place of a.prn's rather than being added beside it.
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->JobAt(0)->Path(), bad);
        EXPECT_EQ(list->topLevelItem(0)->text(CPrintList::kDetailsColumn),
                  "not a print file: shorter than its 48-byte header");

        // With no valid document open, Print only shows a message and queues nothing.
        frame->Action(ID_PRINTMON_PRINT)->trigger();
        ASSERT_EQ(CMessageBox::ShownTexts().size(), shown + 2);
        EXPECT_EQ(CMessageBox::ShownTexts().back(), "No print file is open: open one to print it.");
        EXPECT_EQ(list->JobAt(0)->Path(), bad) << "nothing was queued";
    };
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        drive();
        Frame()->close();
    });
    EXPECT_EQ(app.Run(), 0);
    // Nothing at all reached the driver.
    EXPECT_TRUE(RecordingDriver::CallNames(m_dir / "Inkora_K4C", "Printer").empty());
}

TEST_F(PrintMonAppTest, SecondStartRaisesTheFirstWindowAndEnds) {
    // No file is given, so the window starts with an empty list.
    CPrintMonApp app(m_argc, m_argv, m_commandLine);
    auto drive = [&] {
        // The second start runs offscreen, so it needs no display.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        // Given the same program folder, the second start reaches the first window, brings it
        // forward and exits with code 0.
        second.start(QString::fromStdString(StageDir() + "inkora"),
                     {QStringLiteral("--app-dir"), QString::fromStdString(m_dir.Path())});
        // The first window answers while the second waits, so keep handling events.
        EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        ASSERT_NE(Frame(), nullptr);
        // The first window must still be up and visible after the second start has ended.
        EXPECT_TRUE(Frame()->isVisible());
    };
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        drive();
        Frame()->close();
    });
    EXPECT_EQ(app.Run(), 0);
}

// "inkora jobs/a.prn" started in the program folder: the file is found although opening it makes its
// own folder current.
TEST_F(PrintMonAppTest, OpensARelativeFileOfTheFolderItWasStartedIn) {
    // (The current folder may be gone: an earlier test's window made its own temporary folder current.)
    std::filesystem::current_path(m_dir.Path());
    std::string error;
    // Parsed with the program folder current, so the relative name becomes absolute before the
    // window opens the file and changes the current folder.
    auto commandLine = CCommandLine::Parse({"--app-dir", m_dir.Path(), "jobs/a.prn"}, error);
    ASSERT_TRUE(commandLine) << error;
    // Parse gives the default port, so port 0 is set afterwards.
    commandLine->port = 0; // any free port
    CPrintMonApp app(m_argc, m_argv, *commandLine);
    QString listed;
    QStringList shown;
    // The list and the messages are read while the window runs and checked after Run, once the
    // frame has closed.
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        CPrintList* list = Frame()->PrintPane()->List();
        if (list->topLevelItemCount() == 1)
            listed = list->topLevelItem(0)->text(CPrintList::kFileColumn);
        shown = CMessageBox::ShownTexts();
        Frame()->close();
    });
    const int result = app.Run();
    // m_dir is removed when the test ends, so the current folder moves to the temporary folder,
    // which outlives it.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(listed.toStdString(), m_dir / "jobs/a.prn");
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString(); // no open failure was reported
}

// A second start with a file hands it over: the running window comes forward and opens it, but not while
// a modal dialog has the operator's attention.
TEST_F(PrintMonAppTest, SecondStartHandsItsFileToTheRunningWindow) {
    CPrintMonApp app(m_argc, m_argv, m_commandLine);
    auto drive = [&] {
        CPrintList* list = Frame()->PrintPane()->List();
        // An application-modal dialog is open before the second start hands over its file.
        QDialog dialog(Frame());
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        // The second start's relative file is made absolute against this folder.
        second.setWorkingDirectory(QString::fromStdString(m_dir.Path()));
        second.start(QString::fromStdString(StageDir() + "inkora"),
                     {QStringLiteral("--app-dir"), QString::fromStdString(m_dir.Path()),
                      QStringLiteral("jobs/a.prn")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(second.exitCode(), 0);
        // Another 300 ms of events: while the dialog is open the file must still not be listed.
        QTest::qWait(300);
        EXPECT_EQ(list->topLevelItemCount(), 0) << "opened behind the modal dialog";
        // Closing the dialog lets the request through; the file must appear within 5 s under its
        // absolute path.
        dialog.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }, 5000));
        EXPECT_EQ(list->topLevelItem(0)->text(CPrintList::kFileColumn).toStdString(), m_dir / "jobs/a.prn");
        EXPECT_TRUE(Frame()->isVisible());
    };
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        drive();
        Frame()->close();
    });
    EXPECT_EQ(app.Run(), 0);
}

// A file the running window cannot open: the second start says where its file went and ends; the window
// says why, shows the reason in the row and keeps running.
TEST_F(PrintMonAppTest, AHandedOverFileThatCannotBeOpenedLeavesTheWindowRunning) {
    CPrintMonApp app(m_argc, m_argv, m_commandLine);
    auto drive = [&] {
        CPrintList* list = Frame()->PrintPane()->List();
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        second.start(QString::fromStdString(StageDir() + "inkora"),
                     {QStringLiteral("--app-dir"), QString::fromStdString(m_dir.Path()),
                      QStringLiteral("/nonexistent/zzz.prn")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
        // The second start ends with 0 although the file cannot be opened, and states on standard
        // output where the file went.
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(second.readAllStandardOutput().toStdString(),
                  "inkora: the running Inkora window was given /nonexistent/zzz.prn\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }, 5000));
        // The window reports it itself: a failed row with the reason, and one message box carrying
        // the system's reason.
        EXPECT_EQ(list->topLevelItem(0)->text(CPrintList::kStateColumn), "Failed");
        EXPECT_EQ(list->topLevelItem(0)->text(CPrintList::kDetailsColumn), "the file cannot be read");
        ASSERT_EQ(CMessageBox::ShownTexts().size(), 1);
        EXPECT_EQ(CMessageBox::ShownTexts()[0],
                  "/nonexistent/zzz.prn cannot be opened: No such file or directory");
        EXPECT_TRUE(Frame()->isVisible());
    };
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        drive();
        Frame()->close();
    });
    EXPECT_EQ(app.Run(), 0);
}

// Opening a handed-over file may run a modal box's event loop, in which the second start hangs up: the
// request was answered before, and its socket is not used after.
TEST_F(PrintMonAppTest, AHandOverIsAnsweredBeforeItsFileIsOpened) {
    // Only the hand-over channel is tested here, with a plain QApplication and no window program.
    QApplication app(m_argc, m_argv);
    CSecondStart window(m_dir.Path());
    window.Listen();
    QStringList opened;
    // The handler keeps handling events for 1500 ms, as a modal box's loop would, before it
    // returns.
    QObject::connect(&window, &CSecondStart::OpenRequested, [&](const QString& path) {
        opened << path;
        QTest::qWait(1500); // longer than the second start waits for its answer
    });
    std::atomic<bool> done = false;
    bool handedOver = false;
    // HandOver runs on its own thread because it blocks for the answer, which the main thread's
    // event loop has to send.
    std::thread second([&] {
        handedOver = CSecondStart(m_dir.Path()).HandOver("/nonexistent/zzz.prn");
        // done is atomic because the main thread polls it; handedOver is read only after join,
        // which orders the write before the read.
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    second.join();
    // Events keep being handled past the handler's wait, so anything the window still does with
    // the closed connection happens before the test ends.
    QTest::qWait(1700);
    // A true result means the answer arrived while the slow handler was still running, that is,
    // before the file was opened.
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(opened, QStringList{"/nonexistent/zzz.prn"});
}

// A hot-folder file that is no print file: no box waits for a click; the status bar says why and where the
// file went, and its queue row shows the failure.
TEST_F(PrintMonAppTest, AHotFolderFailureOpensNoBoxAndSaysWhereTheFileWent) {
    CPrintMonApp app(m_argc, m_argv, m_commandLine);
    auto drive = [&] {
        CMainFrame* frame = Frame();
        // Written after the program has started, so the running program must find it in its hot
        // folder.
        const std::string bad = m_dir / "Inkora_K4C/HotFolder/bad.prn";
        WriteFile(bad, "0123456789");
        // The status bar's notice label, not a box, reports the failure: the file is moved into
        // Error/ with a .reason.txt file beside it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->NoticeLabel()->text().isEmpty(); }, 20000));
        EXPECT_EQ(frame->NoticeLabel()->text().toStdString(),
                  bad + " cannot be printed (not a print file: shorter than its 48-byte header); moved to "
                        "Error/bad.prn, the reason is in Error/bad.prn.reason.txt");
        EXPECT_TRUE(std::filesystem::exists(m_dir / "Inkora_K4C/HotFolder/Error/bad.prn.reason.txt"));
        CQueueModel* model = frame->PrintPane()->Queue()->QueueModel();
        // The queue model lists the failed job with a state text beginning "Failed".
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->index(row, CQueueModel::kState).data().toString().startsWith("Failed"))
                    return true;
            return false;
        }));
        // No message box was shown at any point.
        EXPECT_TRUE(CMessageBox::ShownTexts().isEmpty())
            << CMessageBox::ShownTexts().join('\n').toStdString();
    };
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        drive();
        Frame()->close();
    });
    EXPECT_EQ(app.Run(), 0);
}

// A port another program holds: the window says so and stays up, and its queue still prints.
TEST_F(PrintMonAppTest, AHeldPortLeavesTheWindowUpAndPrinting) {
    QTcpServer holder;
    // Port 0 lets the system pick a free port, which the holder keeps bound while the program
    // tries to listen on it.
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    m_commandLine.port = holder.serverPort();
    m_commandLine.file = m_dir / "jobs/a.prn";
    CPrintMonApp app(m_argc, m_argv, m_commandLine);
    auto drive = [&] {
        // The message naming the held port has already been shown when Running fires.
        ASSERT_TRUE(std::any_of(CMessageBox::ShownTexts().begin(), CMessageBox::ShownTexts().end(),
                                [&](const QString& text) {
                                    return text.startsWith(
                                        QStringLiteral("The network print server cannot listen on port %1")
                                            .arg(holder.serverPort()));
                                }))
            << CMessageBox::ShownTexts().join('\n').toStdString();
        EXPECT_TRUE(Frame()->isVisible());
        CPrintList* list = Frame()->PrintPane()->List();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }));
        // Printing still works with the network server down.
        Frame()->Action(ID_PRINTMON_PRINT)->trigger();
        const auto job = list->JobAt(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return job->Status() == CPrintJob::kFinished; }, 20000));
    };
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        drive();
        Frame()->close();
    });
    EXPECT_EQ(app.Run(), 0);
}

TEST_F(PrintMonAppTest, TheFilePanesOpenTheSelectedPreviewAndFollowTheHotFolder) {
    // A preview beside the print file, as an earlier open would have left it.
    QImage preview(16, 4, QImage::Format_RGB888);
    preview.fill(Qt::cyan);
    ASSERT_TRUE(preview.save(QString::fromStdString(m_dir / "jobs/a.prn.bmp"), "BMP"));
    // PrinterSettingDll adds a second library, so the About box lists both.
    WriteFile(m_dir / "Inkora_K4C/Inkora.ini",
              "[setting]\nPrinterDll=Printer\nPrinterSettingDll=Setting\nHotFolder=HotFolder\n");
    CPrintMonApp app(m_argc, m_argv, m_commandLine);
    // cleanPath gives paths in the form the panes report folders, so the comparisons match.
    const auto folder = [](const std::string& path) { return QDir::cleanPath(QString::fromStdString(path)); };
    auto drive = [&] {
        CMainFrame* frame = Frame();
        CFilterShellListCtrl* list = frame->FilePane()->List();
        // With no Samples folder in the program folder, the file pane starts at the program folder
        // itself.
        EXPECT_EQ(list->CurrentFolder(), folder(m_dir.Path())); // no Samples/ here: the program folder
        frame->FolderPane()->ShowFolder(folder(m_dir / "jobs"));
        QModelIndex entry;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QModelIndex root = list->rootIndex();
            // The folder holds a.prn and its preview, yet the list must show a single entry, the
            // preview.
            entry = list->model()->rowCount(root) == 1 ? list->model()->index(0, 0, root) : QModelIndex();
            return entry.isValid();
        }));
        EXPECT_EQ(entry.data().toString(), "a.prn.bmp");
        // Selecting the preview opens the print file it was made from, and the property pane shows
        // that file's header values.
        list->setCurrentIndex(entry);
        CPrintList* jobs = frame->PrintPane()->List();
        ASSERT_TRUE(QTest::qWaitFor([&] { return jobs->topLevelItemCount() == 1; }));
        EXPECT_EQ(jobs->JobAt(0)->Path(), m_dir / "jobs/a.prn");
        EXPECT_EQ(frame->PropPane()->Value(3), 720); // the header's xdpi

        // A hot-folder job moves both panes to the hot folder.
        WriteFile(m_dir / "Inkora_K4C/HotFolder/hot.prn", PrintFileBytes({"\x01\x02"}));
        const QString hot = folder(m_dir / "Inkora_K4C/HotFolder");
        // Both the file pane and the folder pane must move to the hot folder.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->CurrentFolder() == hot; }, 20000));
        EXPECT_EQ(frame->FolderPane()->CurrentFolder(), hot);

        // The About box still finds the work folder's libraries.
        CMessageBox::SetNextAnswers({});
        // Counting from the SetNextAnswers call just before, the About box must be the only text
        // shown; it ends with each library's name and version text, empty for Setting.so and the
        // build's expected version for Printer.so.
        frame->Action(ID_APP_ABOUT)->trigger();
        ASSERT_EQ(CMessageBox::ShownTexts().size(), 1);
        EXPECT_TRUE(CMessageBox::ShownTexts()[0].endsWith(
            QStringLiteral("\nSetting.so:\n\nPrinter.so:\n%1").arg(INKORA_EXPECTED_VERSION)))
            << CMessageBox::ShownTexts()[0].toStdString();
    };
    QObject::connect(&app, &CPrintMonApp::Running, [&] {
        drive();
        Frame()->close();
    });
    EXPECT_EQ(app.Run(), 0);
}

} // namespace
} // namespace inkora::test
