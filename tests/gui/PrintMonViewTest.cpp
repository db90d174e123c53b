/*
 * Tests the print monitor view. TileRects centres the preview in the widget and splits it into a
 * grid of equal cells, each the image divided by the larger of the two counts. The widget paints
 * the preview read from the document path with ".bmp" appended, repaints when the test connects
 * PropertyChanged to repaint and the tile count changes, and traces each open and resize.
 */
#include "gui/PrintMonView.h"

#include "GuiFixture.h"
#include "gui/PropPane.h"
#include "gui/PropertyGrid.h"
#include "shell/Trace.h"

#include <QImage>
#include <QTest>
#include <QTreeWidget>

namespace inkora::test {
namespace {

using Rects = QList<QRect>;

TEST(PrintMonViewTiles, FollowTheCentredImageAndTheLargerCount) {
    // A 400 x 300 image centred in 1000 x 500 starts at (300, 100).
    EXPECT_EQ(CPrintMonView::TileRects({400, 300}, {1000, 500}, 1, 1), Rects({QRect(300, 100, 400, 300)}));
    // Both sides are divided by the larger count, 3: 400 / 3 = 133 and 300 / 3 = 100, so two
    // columns and three rows cover 266 x 300.
    EXPECT_EQ(CPrintMonView::TileRects({400, 300}, {1000, 500}, 2, 3),
              Rects({QRect(300, 100, 133, 100), QRect(433, 100, 133, 100), QRect(300, 200, 133, 100),
                     QRect(433, 200, 133, 100), QRect(300, 300, 133, 100), QRect(433, 300, 133, 100)}));
    // An image larger than the widget is still centred, which gives it a negative origin.
    EXPECT_EQ(CPrintMonView::TileRects({1200, 800}, {1000, 500}, 1, 1),
              Rects({QRect(-100, -150, 1200, 800)}));
    // A count of zero or below in either direction gives no tiles.
    for (const auto& [c, r] : {std::pair{0, 0}, {0, -2}, {3, 0}, {-1, 2}})
        EXPECT_TRUE(CPrintMonView::TileRects({400, 300}, {1000, 500}, c, r).isEmpty()) << c << "," << r;
}

class PrintMonViewTest : public GuiFixture {
protected:
    // A red preview next to a print file that need not exist.
    std::string WritePreview(const std::string& name, QSize size) {
        QImage image(size, QImage::Format_RGB888);
        image.fill(Qt::red);
        const std::string path = m_dir / name;
        // The preview is saved next to the given path with ".bmp" appended, and the path is
        // returned without it.
        image.save(QString::fromStdString(path + ".bmp"), "BMP");
        return path;
    }
};

TEST_F(PrintMonViewTest, PropertyEditRepaintsTheTileGrid) {
    CPropPane pane(m_layout, m_settings.ParameterFile());
    CPrintMonView view(pane);
    QObject::connect(&pane, &CPropPane::PropertyChanged, &view, [&] { view.repaint(); });
    view.resize(600, 300);
    view.SetDocumentPath(WritePreview("a.prn", {300, 150}));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto red = [&](int x, int y) { return view.grab().toImage().pixelColor(x, y) == QColor(Qt::red); };
    // A 300 x 150 preview in a 600 x 300 view starts at (150, 75), so x = 160 is inside and x =
    // 140 is outside.
    EXPECT_TRUE(red(160, 80));
    EXPECT_FALSE(red(140, 80));

    // Three columns make each tile 300 / 3 = 100 by 150 / 3 = 50, so the one row spans x 150 to
    // 450 and y 75 to 125.
    pane.Grid()->Tree()->topLevelItem(CPropPane::kXCount)->setText(1, QStringLiteral("3"));
    // Three tiles of 100 x 50 across the top third of the centred image at (150, 75).
    for (int x : {170, 270, 370})
        EXPECT_TRUE(red(x, 90)) << x;
    // y = 140 lies below the single row, and x = 460 lies past its right end.
    EXPECT_FALSE(red(170, 140));
    EXPECT_FALSE(red(460, 90));
}

TEST_F(PrintMonViewTest, ShowsThePreviewOnceItsFileExists) {
    CPropPane pane(m_layout, m_settings.ParameterFile());
    CPrintMonView view(pane);
    view.resize(200, 200);
    const std::string doc = m_dir / "b.prn";
    view.SetDocumentPath(doc);
    EXPECT_EQ(view.PreviewPath().toStdString(), doc + ".bmp");
    // A path that already ends in ".bmp" is kept as it is, not given a second extension.
    view.SetDocumentPath(doc + ".bmp");
    EXPECT_EQ(view.PreviewPath().toStdString(), doc + ".bmp");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_NE(view.grab().toImage().pixelColor(100, 100), QColor(Qt::red));
    // The view reads the preview when it paints, so the file written after show appears on the
    // next grab without SetDocumentPath being called again.
    WritePreview("b.prn", {100, 100});
    EXPECT_EQ(view.grab().toImage().pixelColor(100, 100), QColor(Qt::red));
}

TEST_F(PrintMonViewTest, TracesEveryOpenAndResize) {
    CPropPane pane(m_layout, m_settings.ParameterFile());
    CPrintMonView view(pane);
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The sink is set after the view is shown, so only the open and the resize below are traced.
    CTrace::SetSink(m_dir / "trace.log");
    view.SetDocumentPath(m_dir / "c.prn");
    view.resize(300, 250);
    // Posting the resize is not enough; it is delivered here so its trace line is written before
    // the sink closes.
    QCoreApplication::sendPostedEvents();
    CTrace::SetSink("");

    const std::string log = ReadFile(m_dir / "trace.log");
    const auto initial = log.find(">: 初始化更新\n"), update = log.find(">: 更新View\n"),
               resized = log.find(">: 改变了大小\n");
    EXPECT_NE(initial, std::string::npos) << log;
    EXPECT_NE(update, std::string::npos) << log;
    EXPECT_LT(initial, update) << log;
    EXPECT_NE(resized, std::string::npos) << log;
}

} // namespace
} // namespace inkora::test
