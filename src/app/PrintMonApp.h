#pragma once

#include "CommandLine.h"
#include "document/DocumentHost.h"
#include "engine/LayoutSettings.h"
#include "engine/PrinterState.h"
#include "gui/FrameHost.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <memory>

class QProgressDialog;

namespace inkora {

class CJobHistory;
class CMainFrame;
class CPrintControlModel;
class CPrintMonDoc;
class CPrintingInstance;
class CControlServer;
class CPrintService;
class CQueueObserver;
class CSecondStart;
class CUsbMonitor;
class CWindowObserver;

// The window's application object: one window per program folder (a second start hands its file to the
// first, which comes to the front and opens it, and ends), the per-user store "KWTDZ"/"Inkora" for the layout
// and the recent files, the document, and the print service (printer controller, network print server and
// job registry) behind the window.
// It carries out the window's document and printer commands. Run() is the whole life of the window;
// everything here runs on the UI thread.
class CPrintMonApp : public QApplication, private IFrameHost, private IDocumentHost {
    Q_OBJECT
public:
    CPrintMonApp(int& argc, char** argv, CCommandLine commandLine);
    ~CPrintMonApp() override;

    int Run();

signals:
    // The window is up, its document open and printing started: the event loop now runs.
    void Running();

private:
    // IFrameHost
    bool OpenDocument(const std::string& path) override;
    void PrintDocument() override;
    void PrintSettings(QWidget* parent) override;
    void ShowAbout(QWidget* parent) override;
    void NozzleVoltage(QWidget* parent) override;
    // IDocumentHost
    // Makes folder the process's current folder and shows it in the file browser panes.
    void SetCurrentFolder(const std::string& folder) override;
    void UpdateFromHeader(const RipHeader& header) override;
    void ClearHeader() override;
    void SetPaneCaption(const std::string& name) override;
    void AddListedJob(const std::shared_ptr<CPrintJob>& job) override;
    void QueuePrintJob(const std::shared_ptr<CPrintJob>& job) override;
    ViewSize PreviewViewSize() const override;
    int Copies() const override;
    bool OnPreviewProgress(const PreviewProgress& progress) override;

    void BringToFront();
    // Opens the files that second starts handed over, as soon as no modal dialog is open.
    void OpenHandedOverFiles();
    void StartPrinting();
    void StopPrinting();
    // Shows the service's jobs in the queue tab.
    void ShowQueue();

    CCommandLine m_commandLine;
    // The program folder's lock and settings; everything below may refer to the settings.
    std::unique_ptr<CPrintingInstance> m_instance;
    CLayoutSettings m_layout;
    CPrinterState m_printerState;
    // Outlives the window that shows it and the printing threads that call it.
    std::unique_ptr<CPrintControlModel> m_printControl;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CWindowObserver> m_observer;
    std::unique_ptr<CUsbMonitor> m_usbMonitor;
    std::unique_ptr<CPrintMonDoc> m_document;
    // Outlive the service, whose threads report to them.
    std::unique_ptr<CQueueObserver> m_queueObserver;
    std::unique_ptr<CJobHistory> m_history;
    std::unique_ptr<CPrintService> m_service;
    std::unique_ptr<CControlServer> m_control; // the service's control socket; goes before the service
    CSecondStart* m_secondStart = nullptr;
    QStringList m_handedOver;
    bool m_opening = false; // a document is being opened (its previews may keep handling events)
    QPointer<QProgressDialog> m_previewProgress;
};

} // namespace inkora
