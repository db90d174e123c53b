/*
 * Builds and runs the main window: the menus first, then the toolbar from the menus' actions, then
 * the docked panes, and a 500 ms timer that keeps rerunning UpdateCommandUI. Every command is a
 * QAction kept in m_actions under its command id, so the toolbar, the text refresh and the enabled
 * states all reach the same action through Action(id). Commands go either to the IFrameHost set by
 * SetHost, and are skipped while none is set, or to the job selected in the print pane's list.
 * Texts and the language mark are read again on each refresh. The Pause caption lives in
 * m_captionPause, which OnPause, OnStop and FollowListedJob change.
 */
#include "gui/MainFrame.h"

#include "engine/PrintJob.h"
#include "engine/PrinterState.h"
#include "gui/CommandIds.h"
#include "gui/FilePane.h"
#include "gui/FilterShellListCtrl.h"
#include "gui/FolderPane.h"
#include "gui/FrameHost.h"
#include "gui/MachineTypeMenu.h"
#include "gui/MainToolBar.h"
#include "gui/MessageBox.h"
#include "gui/PaneFocusFrame.h"
#include "gui/PrintList.h"
#include "gui/PrintMonView.h"
#include "gui/PrintPane.h"
#include "gui/PropPane.h"
#include "gui/ToolPane.h"
#include "gui/ToolbarIcons.h"
#include "gui/UiText.h"
#include "shell/AppSettings.h"
#include "shell/IniFile.h"
#include "shell/Trace.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

namespace inkora {

namespace {

// The menu text key of each command whose text follows the language file.
const std::map<int, const char*> kMenuKeys = {
    {ID_FILE_OPEN, "01"},   {ID_PRINTMON_PRINT, "02"},  {ID_PRINTMON_STOP, "04"}, {ID_FILE_PRINT_SETUP, "05"},
    {ID_APP_EXIT, "07"},    {ID_PRINTMON_RESUME, "09"}, {ID_VIEW_TOOLBAR, "21"},  {ID_VIEW_STATUS_BAR, "22"},
    {ID_VIEW_FOLDER, "23"}, {ID_VIEW_FILELIST, "24"},   {ID_VIEW_PROPERTY, "25"}, {ID_VIEW_PRINT, "26"},
    {ID_APP_ABOUT, "31"},   {ID_NOZZLE_VOLTAGE, "12"},
};

// The Language menu: fixed texts, and the name stored as LAN/Language.
const struct {
    int id;
    const char* text;
    const char* name;
} kLanguages[] = {{ID_LANGUAGE_CHINESE, "简体中文", "chinese"},
                  {ID_LANGUAGE_ENGLISH, "English", "english"},
                  {ID_LANGUAGE_TCHINESE, "繁體中文", "tchinese"}};

// The status-bar prompt of a command; empty for all but four.
QString StatusPrompt(int id) {
    switch (id) {
    case ID_FILE_OPEN:
        return UiText("TOOLBAR", "0");
    case ID_PRINTMON_PRINT:
        return UiText("TOOLBAR", "1");
    case ID_PRINTMON_STOP:
        return UiText("TOOLBAR", "2");
    case ID_FILE_PRINT_SETUP:
        return UiText("TOOLBAR", "3");
    default:
        return QString();
    }
}

// A toolbar button shows the menu text up to its tab, without the mnemonic.
QString ButtonText(QString text) {
    // For example, "&Open\tCtrl+O" becomes "Open": everything from the first tab on is dropped,
    // then every ampersand.
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    return text;
}

} // namespace

// m_view is built from *m_propPane in this initializer list, which works only because m_propPane
// is declared before m_view in the class; swapping the two declarations would hand the view an
// uninitialized pointer.
CMainFrame::CMainFrame(CAppSettings& settings, CLayoutSettings& layout, CPrinterState& printerState,
                       QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_printerState(printerState),
      m_propPane(new CPropPane(layout, settings.ParameterFile(), this)),
      m_view(new CPrintMonView(*m_propPane, this)) {
    setObjectName(QStringLiteral("mainFrame"));
    // The caption: the document title, then the frame's title from the language file.
    setWindowTitle(QStringLiteral("Inkora - %1").arg(UiText("SYSTEM", "Title", "Tessaly")));
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    setCentralWidget(m_view);
    // Menus come first, because CreateToolBar fetches its actions through Action(id) and would
    // dereference null if they did not exist yet.
    CreateMenus();
    CreateToolBar();
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    // A lasting state, not a passing note: a widget of its own, which the commands' prompts do not replace.
    m_stationState = new QLabel(this);
    m_stationState->setObjectName(QStringLiteral("stationState"));
    m_stationState->hide();
    statusBar()->addPermanentWidget(m_stationState, 1);
    m_notice = new QLabel(statusBar());
    m_notice->setObjectName(QStringLiteral("noticeLabel"));
    // A long notice is cut at the window's edge (its whole text is the tooltip); it never widens the window.
    m_notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(m_notice, 1);
    // The panes must exist before CPaneFocusFrame below, which is handed their pointers; they stay
    // null until CreateDockingWindows runs.
    CreateDockingWindows();
    connect(m_propPane, &CPropPane::PropertyChanged, m_view, [this] { m_view->repaint(); });
    m_focusFrame =
        new CPaneFocusFrame(this, {m_toolPane, m_folderPane, m_filePane, m_view, m_propPane, m_printPane});
    // Enabled states follow the printer-idle flag, which printing threads change.
    auto* refresh = new QTimer(this);
    connect(refresh, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    // UpdateCommandUI runs every 500 ms, so an enabled state can lag the idle flag by up to that
    // long.
    refresh->start(500);
    // Never larger than the screen: a window wider or taller than it hides its own panes and status bar.
    resize(QSize(1200, 800).boundedTo(screen()->availableGeometry().size()));
}

CMainFrame::~CMainFrame() = default;

// Returns null for an id that no AddCommand call registered. UpdateCommandUI and CreateToolBar
// dereference the result unchecked, so they rely on their ids having been added.
QAction* CMainFrame::Action(int commandId) const {
    const auto it = m_actions.find(commandId);
    return it == m_actions.end() ? nullptr : it->second;
}

// Registers an action under its command id. The id is also stored as the action's data, the action
// joins menu when one is given, and handler, when set, runs on triggered. A second call with the
// same id replaces the map entry, so Action(id) then returns the newer action.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const std::function<void()>& handler) {
    auto* action = new QAction(this);
    action->setData(id);
    if (menu)
        menu->addAction(action);
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    m_actions[id] = action;
    return action;
}

void CMainFrame::CreateMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));

    auto* file = new QMenu(this);
    file->setObjectName(QStringLiteral("fileMenu"));
    AddCommand(file, ID_FILE_OPEN, [this] { OnOpen(); })->setShortcut(QKeySequence::Open);
    file->addSeparator();
    AddCommand(file, ID_PRINTMON_PRINT, [this] { OnPrint(); });
    AddCommand(file, ID_PRINTMON_STOP, [this] { OnStop(); });
    AddCommand(file, ID_PRINTMON_PAUSE, [this] { OnPause(); });
    AddCommand(file, ID_PRINTMON_RESUME, [this] { OnResume(); });
    AddCommand(file, ID_FILE_PRINT_SETUP, [this] { OnPrintSettings(); });
    AddCommand(file, ID_NOZZLE_VOLTAGE, [this] {
        if (m_host)
            m_host->NozzleVoltage(this);
    });
    file->addSeparator();
    // Shown only while the recent list is empty (see UpdateRecentFileActions). It is disabled, so
    // it acts as a label, not a command.
    m_recentPlaceholder = AddCommand(file, ID_FILE_MRU_FILE1, nullptr);
    m_recentPlaceholder->setEnabled(false);
    // One fixed slot per possible recent file. Each slot captures its index, and OpenRecent looks
    // the path up when the slot is triggered, so the list can change without rebuilding the
    // actions.
    for (int i = 0; i < CRecentFiles::kMaxFiles; ++i) {
        auto* recent = file->addAction(QString());
        connect(recent, &QAction::triggered, this, [this, i] { OpenRecent(i); });
        m_recentActions << recent;
    }
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, [this] { RequestClose(); });
    // Keys of their own, in no menu.
    AddCommand(nullptr, ID_NEXT_PANE, [this] { ActivatePane(1); })->setShortcut(Qt::Key_F6);
    AddCommand(nullptr, ID_PREV_PANE, [this] { ActivatePane(-1); })->setShortcut(Qt::SHIFT | Qt::Key_F6);
    // Actions that are in no menu fire their shortcuts only when added to a widget, hence they are
    // added to the window itself.
    addActions({Action(ID_NEXT_PANE), Action(ID_PREV_PANE)});

    auto* window = new QMenu(this);
    window->setObjectName(QStringLiteral("windowMenu"));
    // Each view command flips the visibility it finds, so the check marks are taken from the
    // widgets' state, which UpdateCommandUI reads.
    AddCommand(window, ID_VIEW_TOOLBAR, [this] { m_toolBar->setVisible(m_toolBar->isHidden()); });
    AddCommand(window, ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(statusBar()->isHidden()); });
    for (const int id : {ID_VIEW_FOLDER, ID_VIEW_FILELIST, ID_VIEW_PROPERTY, ID_VIEW_PRINT}) {
        AddCommand(window, id, [this, id] {
            QDockWidget* pane = id == ID_VIEW_FOLDER     ? m_folderPane
                                : id == ID_VIEW_FILELIST ? m_filePane
                                : id == ID_VIEW_PROPERTY ? static_cast<QDockWidget*>(m_propPane)
                                                         : m_printPane;
            pane->setVisible(pane->isHidden());
            UpdateCommandUI();
        })->setCheckable(true);
    }

    auto* language = new QMenu(this);
    language->setObjectName(QStringLiteral("languageMenu"));
    // One group: the language of Language.ini carries a radio mark.
    auto* languageGroup = new QActionGroup(this);
    languageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto& l : kLanguages) {
        const std::string name = l.name;
        QAction* action = AddCommand(language, l.id, [this, name] {
            SwitchLanguage(name);
            UpdateCommandUI(); // the mark follows the file, whatever the answer
        });
        action->setText(QString::fromUtf8(l.text));
        action->setCheckable(true);
        languageGroup->addAction(action);
    }

    // The close callback runs only after the menu has written a new WorkDir; RequestClose queues
    // the close itself.
    m_machineTypeMenu = new CMachineTypeMenu(
        m_settings, [this] { RequestClose(); }, this);

    auto* help = new QMenu(this);
    help->setObjectName(QStringLiteral("helpMenu"));
    AddCommand(help, ID_APP_ABOUT, [this] {
        if (m_host)
            m_host->ShowAbout(this);
    });

    m_barEntries << bar->addMenu(file);
    // A disabled "|" entry between the File menu and the rest. It holds index 1, so
    // ApplyLanguage's loop asks MENU key "1" for it like any other entry.
    m_barEntries << bar->addAction(QStringLiteral("|"));
    m_barEntries[1]->setEnabled(false);
    m_barEntries << bar->addMenu(window) << bar->addMenu(language) << bar->addMenu(m_machineTypeMenu)
                 << bar->addMenu(help);
    // The machine-type menu is left out because it refreshes itself on aboutToShow.
    for (QMenu* menu : {file, window, language, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    // No panes exist yet at this point; UpdateCommandUI and FollowListedJob skip null panes for
    // that reason.
    UpdateCommandUI();
}

void CMainFrame::CreateToolBar() {
    m_toolBar = new CMainToolBar(this);
    for (const int id :
         {ID_FILE_OPEN, ID_PRINTMON_PRINT, ID_FILE_PRINT_SETUP, ID_PRINTMON_STOP, ID_PRINTMON_PAUSE}) {
        QAction* action = Action(id);
        action->setIcon(ToolbarIcon(id));
        m_toolBar->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    UpdateCommandUI();
}

void CMainFrame::CreateFilePanes() {
    m_folderPane = new CFolderPane(this);
    m_filePane = new CFilePane(this);
    CFilterShellListCtrl* list = m_filePane->List();
    // The folder tree and the file list follow each other: selecting a folder in the tree lists
    // it, and opening a folder from the list moves the tree to it. A selected file goes straight
    // to the host.
    connect(m_folderPane, &CFolderPane::FolderSelected, list, &CFilterShellListCtrl::ShowFolder);
    connect(list, &CFilterShellListCtrl::FolderOpened, m_folderPane, &CFolderPane::ShowFolder);
    connect(list, &CFilterShellListCtrl::FileSelected, this, [this](const QString& path) {
        if (m_host)
            m_host->OpenDocument(path.toStdString());
    });
    // Until a file is opened: the samples beside the program, or the program folder without them.
    const std::string samples = m_settings.m_strAppDir + "Samples";
    // The concatenation adds no separator, so m_strAppDir is expected to end with one; the Samples
    // folder is shown only when it exists as a directory.
    ShowCurrentFolder(QFileInfo(QString::fromStdString(samples)).isDir() ? samples : m_settings.m_strAppDir);
}

void CMainFrame::CreateDockingWindows() {
    m_toolPane = new CToolPane(this);
    // A placeholder until SetPrintControlBar, which deletes it and docks the real bar in its
    // place.
    m_toolPane->setWidget(new QWidget(m_toolPane));
    addDockWidget(Qt::TopDockWidgetArea, m_toolPane);

    CreateFilePanes();
    addDockWidget(Qt::LeftDockWidgetArea, m_folderPane);
    splitDockWidget(m_folderPane, m_filePane, Qt::Vertical);
    addDockWidget(Qt::RightDockWidgetArea, m_propPane);
    m_printPane = new CPrintPane(m_settings.m_strIniFile, this);
    addDockWidget(Qt::BottomDockWidgetArea, m_printPane);
    // Starting widths and height in pixels; RestoreLayout can override them with the saved state.
    resizeDocks({m_folderPane, m_propPane}, {220, 260}, Qt::Horizontal);
    resizeDocks({m_printPane}, {160}, Qt::Vertical);

    CPrintList* list = m_printPane->List();
    // The job list's context menu reaches the same handlers as the menu commands, confirmation
    // included.
    connect(list, &CPrintList::StopRequested, this, &CMainFrame::OnStop);
    connect(list, &CPrintList::PauseRequested, this, &CMainFrame::OnPause);
    connect(list, &CPrintList::ResumeRequested, this, &CMainFrame::OnResume);
}

void CMainFrame::SetPrintControlBar(QWidget* bar, std::function<void()> usbIndicator,
                                    std::function<void()> refreshCaptions) {
    // The widget shown now is deleted first, so a second call deletes the bar given by the first.
    delete m_toolPane->widget();
    m_toolPane->setWidget(bar);
    m_usbIndicator = std::move(usbIndicator);
    m_refreshBarCaptions = std::move(refreshCaptions);
    // Called at once, so the indicator shows the current state without waiting for a USB change.
    RefreshUsbIndicator();
}

void CMainFrame::RefreshUsbIndicator() {
    if (m_usbIndicator)
        m_usbIndicator();
}

void CMainFrame::ApplyLanguage() {
    m_qtTranslation.Follow(CIniFile::ReadString(m_settings.m_strLanguageIni, "LAN", "Language"));
    menuBar()->setWindowTitle(UiText("MENU", "00"));
    // Entries are labelled by position: entry i gets MENU key i, so the order built in CreateMenus
    // fixes which key each entry reads.
    for (int i = 0; i < m_barEntries.size(); ++i)
        m_barEntries[i]->setText(UiText("MENU", std::to_string(i), i == 5 ? "机器类型" : "ERROR"));
    m_toolBar->setWindowTitle(UiText("TOOLBAR", "00"));
    m_folderPane->setWindowTitle(UiText("PANE", "0"));
    m_filePane->setWindowTitle(UiText("PANE", "1"));
    m_printPane->setWindowTitle(UiText("PANE", "2"));
    m_printPane->ApplyLanguage();
    m_propPane->ApplyLanguage();
    statusBar()->clearMessage(); // a command's prompt shown now would be in the old language
    RefreshUsbIndicator();
    if (m_refreshBarCaptions)
        m_refreshBarCaptions();
    UpdateCommandUI();
}

void CMainFrame::SwitchLanguage(const std::string& language) {
    // Nothing is written unless the operator confirms. The caller redraws the marks from the file
    // either way.
    if (!AskConfirmation("2", this))
        return;
    if (!CIniFile::WriteString(m_settings.m_strLanguageIni, "LAN", "Language", language)) {
        CMessageBox::Information(this, QStringLiteral("Inkora"),
                                 UiText("SYSTEM", "CannotWrite", "%1 cannot be written.")
                                     .arg(QString::fromStdString(m_settings.m_strLanguageIni)));
        return;
    }
    ApplyLanguage();
    // Queued, so the close starts only after this command's handler, and the mark refresh that
    // follows it, have returned.
    QMetaObject::invokeMethod(this, &CMainFrame::close, Qt::QueuedConnection);
}

// Runs from the 500 ms timer, from each menu's aboutToShow and after most commands. Every run
// reads Language.ini again, so the language mark follows the file without a restart.
void CMainFrame::UpdateCommandUI() {
    // Runs first, so the Pause caption set below reflects the listed job's current status.
    FollowListedJob();
    for (const auto& [id, key] : kMenuKeys)
        if (QAction* action = Action(id))
            action->setText(UiText("MENU", key));
    // The pause command is not in kMenuKeys, so its text comes from this line alone: key "08"
    // while m_captionPause is set, "09" otherwise.
    Action(ID_PRINTMON_PAUSE)->setText(UiText("MENU", m_captionPause ? "08" : "09"));
    // Comes after the texts, because each button text is cut from its action's new text.
    for (const auto& [id, action] : m_actions) {
        action->setStatusTip(StatusPrompt(id));
        action->setIconText(ButtonText(action->text()));
    }
    // Printing threads write the idle flag, hence the atomic load.
    Action(ID_FILE_PRINT_SETUP)->setEnabled(m_printerState.printerIdle.load());
    const std::pair<int, QDockWidget*> panes[] = {{ID_VIEW_FOLDER, m_folderPane},
                                                  {ID_VIEW_FILELIST, m_filePane},
                                                  {ID_VIEW_PROPERTY, m_propPane},
                                                  {ID_VIEW_PRINT, m_printPane}};
    // A pane is null while the constructor is still building the menus and toolbar, before
    // CreateDockingWindows.
    for (const auto& [id, pane] : panes)
        if (pane)
            Action(id)->setChecked(!pane->isHidden());
    const std::string language = CIniFile::ReadString(m_settings.m_strLanguageIni, "LAN", "Language");
    for (const auto& l : kLanguages)
        Action(l.id)->setChecked(language == l.name);
    UpdateRecentFileActions();
}

// For example, with two recent files the placeholder hides, slots 0 and 1 show as "&1 path" and
// "&2 path", and the remaining slots hide.
void CMainFrame::UpdateRecentFileActions() {
    const QStringList& files = m_recent.Files();
    m_recentPlaceholder->setText(UiText("MENU", "06"));
    m_recentPlaceholder->setVisible(files.isEmpty());
    for (int i = 0; i < m_recentActions.size(); ++i) {
        const bool used = i < files.size();
        m_recentActions[i]->setVisible(used);
        if (used)
            m_recentActions[i]->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(files[i]));
    }
}

void CMainFrame::OpenRecent(int index) {
    // The index can point past the list if the list shrank since the menu was built; such a click,
    // like one made with no host, does nothing.
    if (index >= m_recent.Files().size() || !m_host)
        return;
    const QString path = m_recent.Files()[index];
    // A file that no longer opens is dropped from the list and the slots are rebuilt; a successful
    // open changes nothing here.
    if (!m_host->OpenDocument(path.toStdString())) {
        m_recent.Remove(path);
        UpdateRecentFileActions();
    }
}

void CMainFrame::OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) {
    if (!job)
        return;
    m_printPane->SetPrintJob(job, copy);
    UpdateCommandUI();
}

void CMainFrame::AddPrintJob(const std::shared_ptr<CPrintJob>& job) {
    m_printPane->List()->AddPrintJob(job);
    UpdateCommandUI();
}

void CMainFrame::ShowHeader(const RipHeader& header) {
    m_propPane->UpdateFromHeader(header);
}

void CMainFrame::ShowNetworkHeader(const RipHeader& header) {
    m_propPane->UpdateFromHeader(header);
    // Set after the header, so the network job's name is the caption left showing.
    m_propPane->SetCaptionName(QString::fromUtf8(CPrintJob::kNetworkJobPath));
}

void CMainFrame::ShowOperatorMessage(const std::string& text) {
    CMessageBox::Information(this, QStringLiteral("Inkora"), QString::fromStdString(text));
}

void CMainFrame::ShowStationState(const std::string& reason) {
    m_stationState->setText(QString::fromStdString(reason));
    m_stationState->setVisible(!reason.empty());
}

void CMainFrame::ShowOperatorNotice(const std::string& text) {
    const QString notice = QString::fromStdString(text);
    m_notice->setText(notice);
    m_notice->setToolTip(notice);
}

void CMainFrame::ShowCurrentFolder(const std::string& folder) {
    const QString path = QString::fromStdString(folder);
    m_filePane->List()->ShowFolder(path);
    m_folderPane->ShowFolder(path);
}

void CMainFrame::DocumentOpened(const std::string& path) {
    const QString qpath = QString::fromStdString(path);
    // Stored as an absolute path, so reopening the recent entry does not depend on the working
    // folder at that time.
    m_recent.Add(QFileInfo(qpath).absoluteFilePath());
    UpdateRecentFileActions();
    m_view->SetDocumentPath(path);
}

void CMainFrame::OnOpen() {
    QString filter = QString::fromLatin1(kOpenFilter);
    // For example, "File(*.prn;*.prt)" becomes "File(*.prn *.prt)".
    filter.replace(QLatin1Char(';'), QLatin1Char(' ')); // Qt separates patterns with blanks
    // Where the operator was looking: the folder the panes show.
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), m_filePane->List()->CurrentFolder(), filter);
    // A cancelled dialog returns an empty path and opens nothing.
    if (!path.isEmpty() && m_host)
        m_host->OpenDocument(path.toStdString());
}

void CMainFrame::OnPrint() {
    if (m_host)
        m_host->PrintDocument();
}

void CMainFrame::OnStop() {
    if (!AskConfirmation("3", this))
        return;
    // Only the job selected in the list is cancelled. With none selected, m_captionPause is still
    // set back to true.
    if (const auto job = m_printPane->List()->GetSelectedJob())
        job->Cancel();
    m_captionPause = true;
    UpdateCommandUI();
}

namespace {

// A job that Pause can act on: one that is printing, or paused.
bool Pausable(const std::shared_ptr<CPrintJob>& job) {
    // Any other status, or no job at all, gives false.
    return job && (job->Status() == CPrintJob::kPrinting || job->Status() == CPrintJob::kPaused);
}

} // namespace

void CMainFrame::FollowListedJob() {
    // While the job prints or is paused the label is the last click's (its thread obeys at the next line).
    if (!Pausable(m_printPane ? m_printPane->List()->JobAt(0) : nullptr))
        m_captionPause = true;
}

void CMainFrame::OnPause() {
    // Only a printing or paused job: a pause asked of a job that waits or has ended would be obeyed by
    // whatever prints next, under a label that no longer says what a click does.
    const auto job = m_printPane->List()->GetSelectedJob();
    if (!Pausable(job))
        return;
    // Toggles: a paused job resumes and m_captionPause goes back to true; a printing job pauses
    // and m_captionPause becomes false.
    if (job->Status() == CPrintJob::kPaused) {
        job->Resume();
        m_captionPause = true;
    } else {
        job->Pause();
        m_captionPause = false;
    }
    UpdateCommandUI();
}

void CMainFrame::OnResume() {
    // Resumes the selected job without touching m_captionPause; the next FollowListedJob or
    // OnPause decides the caption.
    if (const auto job = m_printPane->List()->GetSelectedJob())
        job->Resume();
}

void CMainFrame::OnPrintSettings() {
    // The idle flag is checked again because the action's enabled state is refreshed only every
    // 500 ms and may be stale.
    if (m_host && m_printerState.printerIdle.load())
        m_host->PrintSettings(this);
}

void CMainFrame::ActivatePane(int step) {
    // Collects the visible panes in a fixed order, then finds the one holding the focus, either as
    // the focused widget itself or as an ancestor of it.
    QList<QWidget*> panes;
    for (QWidget* pane : std::initializer_list<QWidget*>{m_toolPane, m_folderPane, m_filePane, m_view,
                                                         m_propPane, m_printPane})
        if (pane && pane->isVisible())
            panes << pane;
    if (panes.isEmpty())
        return;
    const QWidget* focus = QApplication::focusWidget();
    qsizetype current = -1;
    for (qsizetype i = 0; i < panes.size(); ++i)
        if (focus && (panes[i] == focus || panes[i]->isAncestorOf(focus)))
            current = i;
    const qsizetype n = panes.size();
    // Wraps both ways. With 4 visible panes, current 0 and step -1: ((0 - 1) % 4 + 4) % 4 = 3, the
    // last pane. With no focused pane, step 1 picks the first pane and step -1 the last.
    const qsizetype next = current < 0 ? (step > 0 ? 0 : n - 1) : ((current + step) % n + n) % n;
    QWidget* pane = panes[next];
    // A dock's own frame holds no controls, so the search starts at the widget it carries.
    if (auto* dock = qobject_cast<QDockWidget*>(pane); dock && dock->widget())
        pane = dock->widget();
    // The pane's first control that takes the focus by keyboard, or the pane itself.
    QWidget* target = pane;
    // Walks the focus chain once round, back to pane, and takes the first visible, enabled
    // descendant that accepts Tab focus.
    for (QWidget* w = pane->nextInFocusChain(); w != pane; w = w->nextInFocusChain())
        if (pane->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            target = w;
            break;
        }
    target->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::SaveLayout(QSettings& settings) const {
    // Window geometry, dock and toolbar state, and the recent list all go to the same settings
    // object; RestoreLayout reads the same two keys.
    settings.setValue(QStringLiteral("Layout/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("Layout/state"), saveState());
    m_recent.Save(settings);
}

void CMainFrame::RestoreLayout(const QSettings& settings) {
    restoreGeometry(settings.value(QStringLiteral("Layout/geometry")).toByteArray());
    restoreState(settings.value(QStringLiteral("Layout/state")).toByteArray());
    m_recent.Load(settings);
    // Check marks and recent-file slots follow the restored layout and list at once.
    UpdateCommandUI();
}

void CMainFrame::RequestClose() {
    // Queued, so the close, with its question, starts only after the current menu or callback
    // handler has returned.
    QMetaObject::invokeMethod(this, &CMainFrame::close, Qt::QueuedConnection);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // One question per close, whichever way the close was asked for.
    if (!AskConfirmation("4", this)) {
        event->ignore();
        return;
    }
    ApplyLanguage();
    // Closing is emitted only after the operator confirms; a refused close has already returned
    // above with the event ignored.
    emit Closing();
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries URLs is accepted here; whether it names a local file is checked only
    // on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const auto urls = event->mimeData()->urls();
    // Only the first URL is used, and only when it is a local file and a host is set; otherwise
    // the drop is not accepted.
    if (!urls.isEmpty() && urls.first().isLocalFile() && m_host) {
        event->acceptProposedAction();
        m_host->OpenDocument(urls.first().toLocalFile().toStdString());
    }
}

} // namespace inkora
