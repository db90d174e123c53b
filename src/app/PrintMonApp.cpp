#include "PrintMonApp.h"

#include "PrintingInstance.h"
#include "SecondStart.h"
#include "device/UsbBackends.h"
#include "document/PrintMonDoc.h"
#include "engine/ControlServer.h"
#include "engine/PrintControlModel.h"
#include "engine/PrintJob.h"
#include "engine/PrintService.h"
#include "gui/AboutDlg.h"
#include "gui/MainFrame.h"
#include "gui/MessageBox.h"
#include "gui/NozzleVoltage.h"
#include "gui/PrintMonView.h"
#include "gui/PrintPane.h"
#include "gui/PropPane.h"
#include "gui/QueueObserver.h"
#include "gui/QueueView.h"
#include "gui/ToolDialog.h"
#include "gui/UiText.h"
#include "gui/UsbMonitor.h"
#include "gui/WindowObserver.h"
#include "history/JobHistory.h"
#include "shell/AppSettings.h"
#include "shell/Trace.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace inkora {

namespace {

QString Message(const std::string& text) {
    return QString::fromStdString(text);
}

// Makes folder the process's current folder unless it already is (letter case aside).
void MakeFolderCurrent(const std::string& folder) {
    std::error_code ec;
    const std::string current = std::filesystem::current_path(ec).string();
    if ((ec || ::strcasecmp(current.c_str(), folder.c_str()) != 0) && ::chdir(folder.c_str()) != 0)
        INKORA_TRACE("chdir %s: %s", folder.c_str(), std::strerror(errno));
}

} // namespace

CPrintMonApp::CPrintMonApp(int& argc, char** argv, CCommandLine commandLine)
    : QApplication(argc, argv), m_commandLine(std::move(commandLine)) {
    setOrganizationName(QStringLiteral("KWTDZ"));
    setApplicationName(QStringLiteral("Inkora"));
    setDesktopFileName(QStringLiteral("inkora"));
}

CPrintMonApp::~CPrintMonApp() {
    StopPrinting();
    if (m_observer)
        m_observer->Detach();
    m_document.reset();
    m_frame.reset();
}

void CPrintMonApp::BringToFront() {
    // A minimised window is restored too: the operator asked for it by starting the program again.
    m_frame->setWindowState(m_frame->windowState() & ~Qt::WindowMinimized);
    m_frame->show();
    m_frame->raise();
    m_frame->activateWindow();
}

void CPrintMonApp::OpenHandedOverFiles() {
    if (m_handedOver.isEmpty() || !m_secondStart) // none, or the window has closed
        return;
    // A modal dialog (a question, the open dialog, the printer's settings) has the operator's attention:
    // the file opens once it is closed.
    if (m_opening || activeModalWidget()) {
        QTimer::singleShot(200, this, &CPrintMonApp::OpenHandedOverFiles);
        return;
    }
    while (!m_handedOver.isEmpty() && !activeModalWidget())
        OpenDocument(m_handedOver.takeFirst().toStdString());
    if (!m_handedOver.isEmpty())
        QTimer::singleShot(200, this, &CPrintMonApp::OpenHandedOverFiles);
}

int CPrintMonApp::Run() {
    m_instance = std::make_unique<CPrintingInstance>(m_commandLine.appDir);
    m_secondStart = new CSecondStart(m_instance->ProgramFolder(), this);
    if (m_secondStart->HandOver(m_commandLine.file)) {
        // The window reports what becomes of the file; this start only says where it went.
        const std::string text = m_commandLine.file.empty()
                                     ? GetLanguageText("SYSTEM", "HandedRaise",
                                                       "the running Inkora window was brought to the front")
                                     : FormatText(GetLanguageText("SYSTEM", "HandedOver",
                                                                  "the running Inkora window was given %1"),
                                                  {m_commandLine.file});
        std::printf("inkora: %s\n", text.c_str());
        return 0;
    }
    if (!m_instance->Start()) {
        // The folder is printed by a headless service or a --print command: two would print one hot folder.
        CMessageBox::Information(nullptr, QStringLiteral("Inkora"), Message(m_instance->Explanation()));
        return 1;
    }
    m_secondStart->Listen();

    m_frame = std::make_unique<CMainFrame>(m_instance->Settings(), m_layout, m_printerState);
    m_frame->SetHost(static_cast<IFrameHost*>(this));
    m_printControl = std::make_unique<CPrintControlModel>(m_instance->Settings(), m_printerState);
    m_frame->SetPrintControlBar(
        new CToolDialog(*m_printControl), [this] { m_printControl->UpdateUsbIndicator(); },
        [this] { m_printControl->RefreshCaptions(); });
    m_observer = std::make_unique<CWindowObserver>(m_frame.get());
    // The printer's USB link: probed once now, then followed through device arrival and removal.
    m_usbMonitor = std::make_unique<CUsbMonitor>(CUsbBackends::Create(m_instance->Settings().m_strIniFile),
                                                 m_instance->Settings().m_strIniFile, m_printerState);
    connect(m_usbMonitor.get(), &CUsbMonitor::Changed, m_frame.get(), &CMainFrame::RefreshUsbIndicator);
    m_usbMonitor->Start();
    m_document = std::make_unique<CPrintMonDoc>(static_cast<IDocumentHost&>(*this),
                                                m_instance->Settings().m_strIniFile);
    {
        const QSettings store;
        m_frame->RestoreLayout(store);
    }
    m_frame->ApplyLanguage();
    connect(m_frame.get(), &CMainFrame::Closing, this, [this] {
        QSettings store;
        m_frame->SaveLayout(store);
    });
    m_frame->show();
    connect(m_secondStart, &CSecondStart::RaiseRequested, this, &CPrintMonApp::BringToFront);
    connect(m_secondStart, &CSecondStart::OpenRequested, this, [this](const QString& path) {
        m_handedOver << path;
        OpenHandedOverFiles();
    });

    if (!m_commandLine.file.empty() && !OpenDocument(m_commandLine.file))
        return 1;
    StartPrinting();
    QTimer::singleShot(0, this, &CPrintMonApp::Running);
    const int result = exec();
    // A start from now on finds the program folder taken and says so, instead of handing a file over to
    // a window that has closed.
    delete m_secondStart;
    m_secondStart = nullptr;
    StopPrinting();
    return result;
}

void CPrintMonApp::StartPrinting() {
    const CAppSettings& s = m_instance->Settings();
    // The job history's problems reach the operator as the engine's messages do, on the UI thread.
    m_history = CJobHistory::ForWorkFolder(
        s, [observer = m_observer.get()](const std::string& text) { observer->OnOperatorMessage(text); });
    m_service = std::make_unique<CPrintService>(
        CPrintService::Setup{
            {s.m_strPrinterDll, s.m_strSettingDll, s.ParameterFile(), s.m_strIniFile, s.m_strHotFolder},
            s.CutterDll(),
            m_printerState,
            m_printControl.get(),
            m_layout,
            [this] { return m_layout.Copies(); }},
        m_observer.get());
    m_service->SetHistory(m_history.get());
    std::string error;
    const bool serving = m_service->OpenServer(m_commandLine.port, error);
    ShowQueue();
    m_service->Start();
    // inkora --jobs and the job actions ask through this socket; the window works without it.
    m_control = std::make_unique<CControlServer>(m_service->Control(), m_instance->ProgramFolder());
    std::string controlError;
    if (m_control->Open(controlError)) {
        m_control->Start();
    } else {
        CMessageBox::Information(m_frame.get(), QStringLiteral("Inkora"),
                                 UiText("JOBS", "NoSocket",
                                        "the control socket cannot be opened, so inkora --jobs cannot reach "
                                        "this instance: %1")
                                     .arg(Message(controlError)));
    }
    if (!serving) {
        // Local printing goes on; only network jobs cannot arrive.
        CMessageBox::Information(
            m_frame.get(), QStringLiteral("Inkora"),
            UiText("SYSTEM", "PortFailed", "The network print server cannot listen on port %1: %2")
                .arg(m_commandLine.port)
                .arg(Message(error)));
    }
}

void CPrintMonApp::StopPrinting() {
    m_control.reset(); // no request reaches a service that stops
    if (!m_service)
        return;
    // The running job ends before the program does; the operator sees why it has not ended yet, and the
    // event loop keeps running meanwhile.
    std::atomic<bool> done = false;
    std::thread stopper([this, &done] {
        m_service->Stop();
        done = true;
    });
    QProgressDialog wait(UiText("SYSTEM", "WaitForJob", "Waiting for the current print job to end..."),
                         QString(), 0, 0);
    wait.setWindowTitle(QStringLiteral("Inkora"));
    wait.setObjectName(QStringLiteral("waitForJobDialog"));
    wait.setMinimumDuration(300);
    while (!done) {
        wait.setValue(0);
        processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    stopper.join();
    // No job changes now; the queue tab lets go of the service before it goes.
    m_service->RemoveRecordObserver(m_queueObserver.get());
    m_queueObserver->Detach();
    m_frame->PrintPane()->Queue()->SetJobControl(nullptr);
    m_service.reset();
    // What is still queued is written now; jobs that cannot be are lost, which the operator hears first.
    if (const std::size_t lost = m_history->Close(); lost > 0)
        CMessageBox::Information(m_frame.get(), QStringLiteral("Inkora"),
                                 Message(m_history->NotWrittenText(lost)));
    m_history.reset();
}

void CPrintMonApp::ShowQueue() {
    // Once the service is complete and before its first job: the table reads its first rows now and
    // hears of every change from here on.
    CQueueView* queue = m_frame->PrintPane()->Queue();
    queue->SetJobControl(&m_service->Control());
    m_queueObserver = std::make_unique<CQueueObserver>(queue->QueueModel());
    m_service->AddRecordObserver(m_queueObserver.get());
}

void CPrintMonApp::SetCurrentFolder(const std::string& folder) {
    MakeFolderCurrent(folder);
    m_frame->ShowCurrentFolder(folder);
}

bool CPrintMonApp::OpenDocument(const std::string& path) {
    m_opening = true;
    const bool opened = m_document->OnOpenDocument(path);
    m_opening = false;
    delete m_previewProgress.data();
    if (!opened) {
        m_frame->View()->SetDocumentPath({}); // no document is open now
        const std::string reason = m_document->LastError().empty() ? path : m_document->LastError();
        CMessageBox::Information(m_frame.get(), QStringLiteral("Inkora"), Message(reason));
        return false;
    }
    m_frame->DocumentOpened(m_document->GetPathName());
    return true;
}

void CPrintMonApp::PrintDocument() {
    if (const auto job = m_document->Print(m_layout.Copies()))
        m_frame->AddPrintJob(job);
    else
        CMessageBox::Information(
            m_frame.get(), QStringLiteral("Inkora"),
            UiText("SYSTEM", "NoDocument", "No print file is open: open one to print it."));
}

void CPrintMonApp::PrintSettings(QWidget* parent) {
    if (m_service)
        m_service->Controller().SettingDialog(parent);
}

void CPrintMonApp::ShowAbout(QWidget* parent) {
    CAboutDlg about(m_instance->Settings().m_strAppDir, parent);
    CMessageBox::Exec(about);
}

void CPrintMonApp::NozzleVoltage(QWidget* parent) {
    const CAppSettings& s = m_instance->Settings();
    CNozzleVoltage dialog({s.m_strWorkDir, s.m_strIniFile, m_usbMonitor->Backend(), m_usbMonitor.get(), {}},
                          parent);
    dialog.exec();
}

void CPrintMonApp::UpdateFromHeader(const RipHeader& header) {
    m_frame->ShowHeader(header);
}

void CPrintMonApp::ClearHeader() {
    m_frame->PropPane()->ClearHeader();
}

void CPrintMonApp::SetPaneCaption(const std::string& name) {
    m_frame->PropPane()->SetCaptionName(Message(name));
}

void CPrintMonApp::AddListedJob(const std::shared_ptr<CPrintJob>& job) {
    m_frame->AddPrintJob(job);
}

void CPrintMonApp::QueuePrintJob(const std::shared_ptr<CPrintJob>& job) {
    if (m_service)
        m_service->Queue(job);
}

IDocumentHost::ViewSize CPrintMonApp::PreviewViewSize() const {
    const QSize size = m_frame->View()->size();
    return {std::uint32_t(std::max(size.width(), 1)), std::uint32_t(std::max(size.height(), 1))};
}

int CPrintMonApp::Copies() const {
    return m_layout.Copies();
}

bool CPrintMonApp::OnPreviewProgress(const PreviewProgress& progress) {
    if (!m_previewProgress) {
        m_previewProgress = new QProgressDialog(m_frame.get());
        m_previewProgress->setObjectName(QStringLiteral("previewProgress"));
        m_previewProgress->setWindowTitle(QStringLiteral("Inkora"));
        m_previewProgress->setWindowModality(Qt::WindowModal);
        m_previewProgress->setMinimumDuration(300);
        m_previewProgress->setRange(0, 1000);
    }
    const int share = progress.bytesTotal ? int(progress.bytesDone * 1000 / progress.bytesTotal) : 0;
    m_previewProgress->setLabelText(QStringLiteral("%1 / %2  %3")
                                        .arg(progress.fileIndex)
                                        .arg(progress.fileCount)
                                        .arg(QFileInfo(Message(progress.path)).fileName()));
    m_previewProgress->setValue(std::min(share, 999));
    processEvents();
    return !m_previewProgress->wasCanceled();
}

} // namespace inkora
