#pragma once

#include "gui/QtTranslation.h"
#include "gui/RecentFiles.h"

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QLabel;
class QSettings;

namespace inkora {

class CAppSettings;
class CFilePane;
class CFolderPane;
class CLayoutSettings;
class CMachineTypeMenu;
class CMainToolBar;
class CPaneFocusFrame;
class CPrintJob;
class CPrintMonView;
class CPrintPane;
class CPrinterState;
class CPropPane;
class IFrameHost;
struct RipHeader;

// The program's top-level window. It routes the operator's commands (menus, toolbar, the job list's
// context menu) to the application host and the jobs, keeps the Pause command's caption state, carries the
// docked panes around the preview view, relabels everything from the language file, and asks before it
// closes. The engine's reports reach it on the UI thread through CWindowObserver. UI thread only.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(CAppSettings& settings, CLayoutSettings& layout, CPrinterState& printerState,
               QWidget* parent = nullptr);
    ~CMainFrame() override;

    void SetHost(IFrameHost* host) { m_host = host; }

    CPrintPane* PrintPane() const { return m_printPane; }
    CPropPane* PropPane() const { return m_propPane; }
    CPrintMonView* View() const { return m_view; }
    QAction* Action(int commandId) const;
    CFolderPane* FolderPane() const { return m_folderPane; }
    CFilePane* FilePane() const { return m_filePane; }
    QDockWidget* PrintControlPane() const { return m_toolPane; }
    CRecentFiles& RecentFiles() { return m_recent; }
    CPaneFocusFrame* FocusFrame() const { return m_focusFrame; }

    // Docks the print control bar at the top. usbIndicator shows the USB-online state as it is now;
    // refreshCaptions relabels the bar. Both are called by ApplyLanguage, the indicator also on every USB
    // change (RefreshUsbIndicator).
    void SetPrintControlBar(QWidget* bar, std::function<void()> usbIndicator,
                            std::function<void()> refreshCaptions);
    void RefreshUsbIndicator();

    // Relabels menus, toolbar, panes, the job list's columns and the properties, and switches Qt's own
    // texts (buttons of the question boxes, the file dialog) to the language.
    void ApplyLanguage();
    // Asks, stores the language choice, relabels and asks the window to close.
    void SwitchLanguage(const std::string& language);
    // Texts, prompts, check marks and enabled states of every command, as the files and panes say now.
    void UpdateCommandUI();
    bool CaptionIsPause() const { return m_captionPause; }

    // The engine's reports, on the UI thread.
    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy);
    void AddPrintJob(const std::shared_ptr<CPrintJob>& job);
    // The opened file's header; the document sets the caption.
    void ShowHeader(const RipHeader& header);
    // A network job's header, under the network job's name.
    void ShowNetworkHeader(const RipHeader& header);
    void ShowOperatorMessage(const std::string& text);
    // Why the station takes no jobs, in the status bar until it takes them again (an empty reason).
    void ShowStationState(const std::string& reason);
    // A notice about unattended work: shown in the status bar until the next one, without a box.
    void ShowOperatorNotice(const std::string& text);
    QLabel* NoticeLabel() const { return m_notice; }
    // The folder of the opened file or of the hot folder: shown in the folder tree and the file list.
    void ShowCurrentFolder(const std::string& folder);

    // A document was opened under path (print file or preview file): the view and the recent files follow.
    void DocumentOpened(const std::string& path);

    // The commands.
    void OnOpen();
    void OnPrint();
    void OnStop();
    void OnPause();
    void OnResume();
    void OnPrintSettings();
    // Moves the keyboard focus to the next (step 1) or previous (step -1) visible pane, the preview view
    // counting as one, in the order print control bar, folders, files, view, properties, job list.
    void ActivatePane(int step);

    void SaveLayout(QSettings& settings) const;
    void RestoreLayout(const QSettings& settings);

    // The filter of the open dialog.
    static constexpr const char* kOpenFilter = "File(*.prn;*.prt)";

signals:
    // The operator confirmed the exit; the window is about to close.
    void Closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* AddCommand(QMenu* menu, int id, const std::function<void()>& handler);
    void CreateMenus();
    void CreateToolBar();
    void CreateDockingWindows();
    void UpdateRecentFileActions();
    void OpenRecent(int index);
    void CreateFilePanes();
    void RequestClose();
    // The Pause command's caption state goes back to Pause once the listed job neither prints nor is paused.
    void FollowListedJob();

    CAppSettings& m_settings;
    CPrinterState& m_printerState;
    IFrameHost* m_host = nullptr;
    bool m_captionPause = true;

    CPropPane* m_propPane;
    CPrintMonView* m_view;
    CPrintPane* m_printPane = nullptr;
    CFolderPane* m_folderPane = nullptr;
    CFilePane* m_filePane = nullptr;
    QDockWidget* m_toolPane = nullptr;
    QLabel* m_stationState = nullptr;
    QLabel* m_notice = nullptr;
    CPaneFocusFrame* m_focusFrame = nullptr;
    CMainToolBar* m_toolBar = nullptr;
    CMachineTypeMenu* m_machineTypeMenu = nullptr;
    QList<QAction*> m_barEntries; // the menu bar's six entries, separator included
    QList<QAction*> m_recentActions;
    QAction* m_recentPlaceholder = nullptr;
    std::map<int, QAction*> m_actions;
    std::function<void()> m_usbIndicator;
    std::function<void()> m_refreshBarCaptions;
    CRecentFiles m_recent;
    CQtTranslation m_qtTranslation;
};

} // namespace inkora
