/*
 * Tests the file pane of the main frame: a list that shows only sub-folders and BMP previews of
 * print files, follows the folder tree, shows thumbnails as icons, opens previews through the
 * frame's host and offers an explorer menu whose items are all disabled. FilePaneTest builds a
 * work folder of edge-case files on top of GuiFixture and creates the frame only when a test calls
 * CreateFrame, so a test can lay out files first. Entry and Entries read the list back row by row,
 * and ListShows polls because entries appear after a folder is shown. A parametrised test checks
 * CPreviewFilterModel::IsPreviewPath on its own, and the arrow-key test drives a
 * CFilterShellListCtrl with no frame around it.
 */
#include "gui/FilePane.h"

#include "GuiFixture.h"
#include "gui/FilterShellListCtrl.h"
#include "gui/FolderPane.h"
#include "gui/FrameHost.h"
#include "gui/MainFrame.h"
#include "gui/PreviewFilterModel.h"
#include "gui/WindowObserver.h"

#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace inkora::test {
namespace {

// Records what the frame asks to open.
class RecordingHost : public IFrameHost {
public:
    // Records every path and reports success, so a test can count opens through `opened` in
    // request order.
    bool OpenDocument(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    void PrintDocument() override {}
    void PrintSettings(QWidget*) override {}
    void ShowAbout(QWidget*) override {}
    void NozzleVoltage(QWidget*) override {}

    std::vector<std::string> opened;
};

// 200 x 50 gives a 4:1 image, which the thumbnail test traces down to 96 x 24.
void WriteBmp(const std::string& path, QColor colour) {
    QImage image(200, 50, QImage::Format_RGB888);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "BMP"));
}

class FilePaneTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        SetLanguage("english");
        // The folder of the panes' edge cases.
        m_jobs = m_dir / "jobs";
        // Print files without previews, a plain BMP, a text file and a hidden preview; none of
        // them should be listed, and their content "x" is not a valid image.
        for (const char* name : {"a.prn", "b.prt", "c.bmp", "notes.txt", ".hidden.prn.bmp"})
            WriteFile(m_jobs + "/" + name, "x");
        // The only real preview in the folder, red so that a thumbnail can be told from a
        // placeholder icon by its centre pixel.
        WriteBmp(m_jobs + "/a.prn.bmp", Qt::red);
        std::filesystem::create_directories(m_jobs + "/sub");
        // The frame starts on this folder, as the first test expects.
        std::filesystem::create_directories(m_dir / "Samples");
    }

    // The host is set before the frame is shown, so any open it asks for goes to the recording
    // host.
    void CreateFrame() {
        m_frame = std::make_unique<CMainFrame>(m_settings, m_layout, m_printerState);
        m_frame->SetHost(&m_host);
        m_frame->ApplyLanguage();
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    CFilterShellListCtrl* List() const { return m_frame->FilePane()->List(); }
    // Searches column 0 of the root's rows by display text; an invalid index means "not listed
    // yet", which the waits below rely on.
    QModelIndex Entry(const QString& name) const {
        const QModelIndex root = List()->rootIndex();
        for (int row = 0; row < List()->model()->rowCount(root); ++row) {
            const QModelIndex index = List()->model()->index(row, 0, root);
            if (index.data().toString() == name)
                return index;
        }
        return {};
    }
    // Sorted, so comparisons ignore the list's own order, where folders come first.
    QStringList Entries() const {
        QStringList names;
        const QModelIndex root = List()->rootIndex();
        for (int row = 0; row < List()->model()->rowCount(root); ++row)
            names << List()->model()->index(row, 0, root).data().toString();
        names.sort();
        return names;
    }
    // Polls with QTest::qWaitFor's default timeout; `names` must already be sorted, since it is
    // compared with Entries() as it stands.
    bool ListShows(const QStringList& names) const {
        return QTest::qWaitFor([&] { return Entries() == names; });
    }
    // cleanPath makes joined paths and trailing slashes compare equal to the folder strings the
    // panes report.
    static QString Q(const std::string& path) { return QDir::cleanPath(QString::fromStdString(path)); }

    std::string m_jobs;
    RecordingHost m_host;
    std::unique_ptr<CMainFrame> m_frame;
};

// A path and whether IsPreviewPath should accept it.
struct FilterCase {
    const char* path;
    bool listed;
};

class PreviewFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(PreviewFilterTest, ListsThePreviewsOfPrintFiles) {
    EXPECT_EQ(CPreviewFilterModel::IsPreviewPath(QString::fromUtf8(GetParam().path)), GetParam().listed)
        << GetParam().path;
}

// Only the file name counts, and its case does not: "A.PRT.BMP" and even "xprn.bmp" pass, while a
// ".prn.bmp" folder, "a.prn.bmpx", a bare ".bmp" and "t.bmp" fail.
INSTANTIATE_TEST_SUITE_P(
    Paths, PreviewFilterTest,
    ::testing::Values(FilterCase{"/jobs/a.prn.bmp", true}, FilterCase{"/jobs/A.PRT.BMP", true},
                      FilterCase{"/jobs/xprn.bmp", true}, FilterCase{"/jobs/a.prn", false},
                      FilterCase{"/jobs/a.bmp", false}, FilterCase{"/jobs/a.prn.bmpx", false},
                      FilterCase{"/jobs/notes.txt", false}, FilterCase{"/jobs.prn.bmp/notes", false},
                      FilterCase{"/jobs/noextension", false}, FilterCase{"t.bmp", false}));

TEST_F(FilePaneTest, StartsOnTheSamplesAndListsFoldersAndPreviewsOnly) {
    CreateFrame();
    EXPECT_EQ(List()->CurrentFolder(), Q(m_dir / "Samples"));
    EXPECT_EQ(m_frame->FolderPane()->CurrentFolder(), Q(m_dir / "Samples"));

    // A dangling symbolic link is still expected in the list even though its target does not
    // exist.
    std::filesystem::create_symlink(m_jobs + "/gone", m_jobs + "/dangling"); // its status cannot be read
    // Only the tree is told; the list must follow it.
    m_frame->FolderPane()->ShowFolder(Q(m_jobs));                            // the list follows the tree
    EXPECT_EQ(List()->CurrentFolder(), Q(m_jobs));
    // Of the edge-case files, only the real preview, the link and the sub-folder remain.
    EXPECT_TRUE(ListShows({"a.prn.bmp", "dangling", "sub"})) << Entries().join(", ").toStdString();

    // A preview made later shows up by itself.
    WriteBmp(m_jobs + "/b.prt.bmp", Qt::blue);
    // The BMP was written after the list was shown, so this shows the list picks up new files
    // without being asked.
    EXPECT_TRUE(ListShows({"a.prn.bmp", "b.prt.bmp", "dangling", "sub"}))
        << Entries().join(", ").toStdString();
}

TEST_F(FilePaneTest, IconsAreThumbnailsOfThePreviews) {
    CreateFrame();
    m_frame->ShowCurrentFolder(m_jobs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Entry("a.prn.bmp").isValid(); }));
    QImage icon;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Waits for the thumbnail itself, not just any icon: the red centre pixel rules out a
        // placeholder.
        icon = Entry("a.prn.bmp").data(Qt::DecorationRole).value<QIcon>().pixmap(96).toImage();
        return !icon.isNull() && icon.pixelColor(icon.width() / 2, icon.height() / 2) == QColor(Qt::red);
    }));
    // The 4:1 preview fitted into a 96-pixel square keeps its aspect: 96 wide and 96 / 4 = 24
    // high.
    EXPECT_EQ(icon.width(), 96); // 200 x 50 scaled into the icon's square
    EXPECT_EQ(icon.height(), 24);
}

// Previews made after the list is shown, after a folder entry whose icon the theme may lack: every entry
// has room for a whole thumbnail and its name below it, and no two entries overlap.
TEST_F(FilePaneTest, PreviewsAppearingLateGetTheRoomOfAThumbnailAndAName) {
    // A folder of its own, so the list starts with a single folder entry and no previews.
    const std::string late = m_dir / "late";
    std::filesystem::create_directories(late + "/sub");
    CreateFrame();
    m_frame->ShowCurrentFolder(late);
    ASSERT_TRUE(ListShows({"sub"}));
    EXPECT_FALSE(Entry("sub").data(Qt::DecorationRole).value<QIcon>().isNull()) << "a folder icon";
    const QStringList previews = {"a rather long job name.prn.bmp", "b.prt.bmp", "c.prn.bmp"};
    for (const QString& name : previews)
        WriteBmp(late + "/" + name.toStdString(), Qt::green);
    const QStringList entries = QStringList(previews) << "sub";
    ASSERT_TRUE(ListShows(entries));
    // Once the thumbnails are made as well as before.
    for (const bool thumbnailsMade : {false, true}) {
        if (thumbnailsMade)
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return std::all_of(previews.begin(), previews.end(), [&](const QString& name) {
                    return !Entry(name).data(Qt::DecorationRole).value<QIcon>().isNull();
                });
            }));
        QList<QRect> rects;
        for (const QString& name : entries) {
            const QRect rect = List()->visualRect(Entry(name));
            // Each entry needs the full thumbnail width, and a height of the thumbnail plus two
            // text lines for its name.
            EXPECT_GE(rect.width(), CFilterShellListCtrl::kThumbnailSize) << name.toStdString();
            EXPECT_GE(rect.height(),
                      CFilterShellListCtrl::kThumbnailSize + 2 * List()->fontMetrics().lineSpacing())
                << name.toStdString();
            // Each rectangle is checked against every earlier one, so any overlapping pair fails.
            for (const QRect& other : rects)
                EXPECT_FALSE(rect.intersects(other)) << name.toStdString();
            rects << rect;
        }
    }
}

TEST_F(FilePaneTest, FileOpenStartsInTheFolderThePanesShow) {
    CreateFrame();
    m_frame->ShowCurrentFolder(m_jobs);
    QString shown;
    // OnOpen blocks in the dialog's modal loop; this zero-delay timer runs inside that loop, reads
    // the starting folder and rejects the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog) {
            shown = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    m_frame->OnOpen();
    EXPECT_EQ(shown, Q(m_jobs));
    // A rejected dialog opens nothing.
    EXPECT_TRUE(m_host.opened.empty());
}

TEST_F(FilePaneTest, SelectingAPreviewOpensItAndAFolderOpensNothing) {
    CreateFrame();
    WriteBmp(m_jobs + "/b.prt.bmp", Qt::blue);
    m_frame->ShowCurrentFolder(m_jobs);
    ASSERT_TRUE(ListShows({"a.prn.bmp", "b.prt.bmp", "sub"}));
    const QString sub = Q(m_jobs + "/sub");

    // Making a folder current opens nothing.
    List()->setCurrentIndex(Entry("sub"));
    EXPECT_TRUE(m_host.opened.empty());
    List()->setCurrentIndex(Entry("a.prn.bmp"));
    ASSERT_EQ(m_host.opened.size(), 1u);
    EXPECT_EQ(Q(m_host.opened[0]), Q(m_jobs + "/a.prn.bmp"));
    List()->setCurrentIndex(Entry("a.prn.bmp")); // the entry of the open file again: nothing
    EXPECT_EQ(m_host.opened.size(), 1u);

    // Opening a sub-folder in the list selects it in the tree.
    emit List()->activated(Entry("sub"));
    EXPECT_EQ(List()->CurrentFolder(), sub);
    EXPECT_EQ(m_frame->FolderPane()->CurrentFolder(), sub);
    EXPECT_EQ(m_host.opened.size(), 1u);
}

TEST_F(FilePaneTest, TheArrowKeysOpenEachPreviewTheyReach) {
    WriteBmp(m_jobs + "/b.prt.bmp", Qt::blue);
    CFilterShellListCtrl list;
    // Wide enough that all three entries sit in one row, so Right and Left move between
    // neighbours.
    list.resize(800, 400); // one row of icons
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QStringList opened;
    QObject::connect(&list, &CFilterShellListCtrl::FileSelected,
                     [&](const QString& path) { opened << path; });
    list.ShowFolder(Q(m_jobs));
    QModelIndex a;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex root = list.rootIndex();
        for (int row = 0; row < list.model()->rowCount(root); ++row)
            if (list.model()->index(row, 0, root).data().toString() == "a.prn.bmp")
                a = list.model()->index(row, 0, root);
        // Exactly three rows are expected: sub, a.prn.bmp and b.prt.bmp.
        return a.isValid() && list.model()->rowCount(root) == 3;
    }));
    // Making the preview current already emits FileSelected, which accounts for the first path
    // expected below.
    list.setCurrentIndex(a);
    // Folders come first, then the files by name.
    QTest::keyClick(&list, Qt::Key_Right);
    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_EQ(opened,
              QStringList({Q(m_jobs + "/a.prn.bmp"), Q(m_jobs + "/b.prt.bmp"), Q(m_jobs + "/a.prn.bmp")}));
}

TEST_F(FilePaneTest, TheFolderReportFromAnotherThreadReachesBothPanes) {
    CreateFrame();
    // The working directory is compared before and after, to show the folder report does not
    // change the process's current directory.
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    CWindowObserver observer(m_frame.get());
    // The report comes from another thread that has already finished, so the panes can only update
    // later on the UI thread; hence the wait.
    std::thread([&] { observer.OnCurrentFolder(m_jobs + "/sub"); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return List()->CurrentFolder() == Q(m_jobs + "/sub"); }));
    EXPECT_EQ(m_frame->FolderPane()->CurrentFolder(), Q(m_jobs + "/sub"));
    // The tree expands the parent of the reported folder.
    EXPECT_TRUE(
        m_frame->FolderPane()->Tree()->isExpanded(m_frame->FolderPane()->Tree()->currentIndex().parent()));
    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);
}

TEST_F(FilePaneTest, RightClickShowsTheExplorerMenuWithEveryEntryDisabled) {
    CreateFrame();
    m_frame->ShowCurrentFolder(m_jobs);
    QTreeView* tree = m_frame->FolderPane()->Tree();
    // On the tree, the folder under the mouse is selected first and the list follows.
    const QModelIndex parent = tree->currentIndex().parent();
    const QRect row = tree->visualRect(parent);
    ASSERT_TRUE(row.isValid());
    emit tree->customContextMenuRequested(row.center());
    // The right-clicked folder becomes current in both panes before the menu is built.
    EXPECT_EQ(m_frame->FolderPane()->CurrentFolder(), Q(m_dir.Path()));
    EXPECT_EQ(List()->CurrentFolder(), Q(m_dir.Path()));
    auto* menu = tree->findChild<QMenu*>("explorerMenu");
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // Separators aside, every item must be disabled.
        EXPECT_TRUE(action->isSeparator() || !action->isEnabled()) << action->text().toStdString();
    }
    // The menu's own texts, whatever the language.
    EXPECT_EQ(menu->title(), "资源管理器");
    EXPECT_EQ(texts, QStringList({"打开(&O)", "打开方式(&W)....", "-", "编译(&C)", "-", "剪切(&T)",
                                  "复制(&C)", "删除(&R)", "-", "属性(&R)"}));
    // Index 5 counts the separators, so it is the first item after the second separator.
    EXPECT_EQ(menu->actions()[5]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    menu->close();

    // The list gets the same menu, and the right click also moves the keyboard focus to it.
    emit List()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_NE(List()->findChild<QMenu*>("explorerMenu"), nullptr);
    EXPECT_TRUE(List()->hasFocus());
}

} // namespace
} // namespace inkora::test
