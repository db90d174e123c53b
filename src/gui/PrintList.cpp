/*
 * Keeps a tree of print jobs with one CJobItem per row. The four columns show the file, the job's
 * status word, a progress cell drawn by CProgressDelegate, and a reason. AddPrintJob replaces all
 * rows with the new job, SetPrintJob finds a row by its job and rewrites its state and progress,
 * and ApplyLanguage re-renders every row. Each row stores its copy number under kCopyRole and its
 * percentage under kProgressRole, and ShowSchedule turns these into text. The context menu toggles
 * two ini-file settings and forwards stop, pause and resume as signals.
 */
#include "gui/PrintList.h"

#include "engine/PrintJob.h"
#include "gui/ProgressDelegate.h"
#include "gui/UiText.h"
#include "shell/IniFile.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QThread>

namespace inkora {

namespace {

// A row that keeps its job alive and findable.
class CJobItem : public QTreeWidgetItem {
public:
    // Only InsertPrintJob adds rows, so every row is one of these, and the static_casts elsewhere
    // in this file rely on that.
    explicit CJobItem(std::shared_ptr<CPrintJob> job) : job(std::move(job)) {}
    std::shared_ptr<CPrintJob> job;
};

QIcon JobIcon() {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 2.5, 13, 19));
    p.setPen(QPen(QColor(30, 90, 200), 2));
    for (int y = 7; y <= 17; y += 5)
        p.drawLine(8, y, 16, y);
    return QIcon(pixmap);
}

} // namespace

CPrintList::CPrintList(std::string iniFile, QWidget* parent)
    : QTreeWidget(parent), m_iniFile(std::move(iniFile)) {
    setObjectName(QStringLiteral("printList"));
    setColumnCount(4);
    setHeaderLabels({QStringLiteral("File"), QStringLiteral("State"), QStringLiteral("Schedule"),
                     QStringLiteral("Details")});
    const int widths[] = {360, 120, 150, 200};
    for (int c = 0; c < 4; ++c)
        setColumnWidth(c, widths[c]);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(true); // the last column takes the free width
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setIconSize(QSize(24, 24));
    setUniformRowHeights(true);
    setItemDelegateForColumn(kScheduleColumn, new CProgressDelegate(this));
}

void CPrintList::AddPrintJob(const std::shared_ptr<CPrintJob>& job) {
    if (!job)
        return;
    // A call from another thread is queued to the list's own thread. The lambda holds a copy of
    // the shared pointer, so the job stays alive until the queued call runs.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, job] { AddPrintJob(job); }, Qt::QueuedConnection);
        return;
    }
    // The new row goes after the existing ones, and then the old rows are taken from the front.
    // With rows A and B, C is inserted at 2 and row 0 is deleted twice, leaving only C.
    const int previous = topLevelItemCount();
    InsertPrintJob(previous, job);
    for (int i = 0; i < previous; ++i)
        delete takeTopLevelItem(0);
}

void CPrintList::InsertPrintJob(int index, const std::shared_ptr<CPrintJob>& job) {
    auto* item = new CJobItem(job);
    item->setText(kFileColumn, QString::fromStdString(job->Path()));
    item->setIcon(kFileColumn, JobIcon());
    ShowState(item);
    // Until the first report the cell shows only the percentage as a number, because ShowSchedule
    // leaves the text alone while kCopyRole is unset.
    item->setText(kScheduleColumn, QString::number(unsigned(job->Progress())));
    item->setData(kScheduleColumn, CProgressDelegate::kProgressRole, job->Progress());
    insertTopLevelItem(index, item);
}

void CPrintList::SetPrintJob(const std::shared_ptr<CPrintJob>& job, int copy) {
    for (int row = 0; row < topLevelItemCount(); ++row) {
        auto* item = static_cast<CJobItem*>(topLevelItem(row));
        if (item->job != job)
            continue;
        const int progress = job->Progress();
        ShowState(item);
        item->setData(kScheduleColumn, kCopyRole, copy);
        item->setData(kScheduleColumn, CProgressDelegate::kProgressRole, progress);
        ShowSchedule(item);
        FitScheduleColumn(item->text(kScheduleColumn));
        // Rows are matched by identity of the shared job, and only the first match is touched.
        // With DeleteList nonzero, a 3-copy job's row is removed at copy 3 with progress 100, but
        // kept at copy 2 with progress 100.
        if (CIniFile::ReadInt(m_iniFile, "setting", "DeleteList", 0) != 0 && copy == job->Copies() &&
            progress == 100)
            delete takeTopLevelItem(row);
        return;
    }
}

void CPrintList::FitScheduleColumn(const QString& text) {
    // Widened, never narrowed, so the column does not jump as the percentage changes.
    const int needed = CProgressDelegate::TextWidth(fontMetrics(), text);
    if (columnWidth(kScheduleColumn) < needed)
        setColumnWidth(kScheduleColumn, needed);
}

// Whatever the operator selected, row 0 becomes current and selected, and its job is returned; an
// empty list gives null.
std::shared_ptr<CPrintJob> CPrintList::GetSelectedJob() {
    if (topLevelItemCount() == 0)
        return nullptr;
    auto* first = topLevelItem(0);
    setCurrentItem(first);
    first->setSelected(true);
    return static_cast<CJobItem*>(first)->job;
}

std::shared_ptr<CPrintJob> CPrintList::JobAt(int row) const {
    auto* item = static_cast<CJobItem*>(topLevelItem(row));
    return item ? item->job : nullptr;
}

void CPrintList::ShowState(QTreeWidgetItem* row) {
    const auto& job = static_cast<CJobItem*>(row)->job;
    row->setText(kStateColumn, QString::fromStdString(job->GetStatusString()));
    row->setText(kDetailsColumn, QString::fromStdString(job->GetReasonString()));
}

void CPrintList::ShowSchedule(QTreeWidgetItem* row) {
    const QVariant copy = row->data(kScheduleColumn, kCopyRole);
    if (!copy.isValid())
        return; // no report yet: the plain "%u" of a new row, in no language
    // The delegate shows the tab as two blanks; copy 2 at progress 45 gives "label: 2\tlabel: 45%
    // " with both labels from PANE.
    row->setText(kScheduleColumn,
                 QStringLiteral("%1: %2\t%3: %4% ")
                     .arg(UiText("PANE", "213", "打印份数"))
                     .arg(copy.toInt())
                     .arg(UiText("PANE", "214", "进度"))
                     .arg(row->data(kScheduleColumn, CProgressDelegate::kProgressRole).toUInt()));
}

void CPrintList::ApplyLanguage() {
    for (int c = 0; c < 4; ++c)
        headerItem()->setText(c, UiText("PANE", std::to_string(21 + c)));
    for (int row = 0; row < topLevelItemCount(); ++row) {
        ShowState(topLevelItem(row));
        ShowSchedule(topLevelItem(row));
        FitScheduleColumn(topLevelItem(row)->text(kScheduleColumn));
    }
}

QMenu* CPrintList::CreateContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("printListMenu"));
    auto add = [&](const char* key, const char* def) { return menu->addAction(UiText("PANE", key, def)); };
    QAction* deleteList = add("215", "打印完删除列表");
    QAction* deleteSource = add("216", "热打印完删除源文件");
    QAction* stop = add("217", "取消打印任务");
    QAction* pause = add("218", "暂停打印任务");
    QAction* resume = add("219", "继续打印任务");
    QAction* remove = add("220", "删除打印任务");
    deleteList->setCheckable(true);
    // Check marks are read from the ini file when the menu is built, so each new menu reflects the
    // stored values.
    deleteList->setChecked(CIniFile::ReadInt(m_iniFile, "setting", "DeleteList", 0) != 0);
    deleteSource->setCheckable(true);
    deleteSource->setChecked(CIniFile::ReadInt(m_iniFile, "setting", "DeleteListSource", 0) != 0);
    // The toggles flip the stored value rather than follow the action's check state, and
    // SetPrintJob reads that stored DeleteList value.
    connect(deleteList, &QAction::triggered, this, [this] { ToggleSetting("DeleteList"); });
    connect(deleteSource, &QAction::triggered, this, [this] { ToggleSetting("DeleteListSource"); });
    connect(stop, &QAction::triggered, this, &CPrintList::StopRequested);
    connect(pause, &QAction::triggered, this, &CPrintList::PauseRequested);
    connect(resume, &QAction::triggered, this, &CPrintList::ResumeRequested);
    connect(remove, &QAction::triggered, this, &CPrintList::DeleteSelectedRows);
    return menu;
}

void CPrintList::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu(this);
    // popup does not block, and the menu deletes itself once closed, so each right-click builds
    // and frees one menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CPrintList::ToggleSetting(const char* key) {
    // A missing key reads as 0, so the first toggle writes "1"; any nonzero value is written back
    // as "0".
    const int current = CIniFile::ReadInt(m_iniFile, "setting", key, 0);
    CIniFile::WriteString(m_iniFile, "setting", key, current == 0 ? "1" : "0");
}

void CPrintList::DeleteSelectedRows() {
    // selectedItems is asked again after each deletion, because deleting an item also removes it
    // from the tree and from the selection.
    while (!selectedItems().isEmpty())
        delete selectedItems().first();
}

} // namespace inkora
