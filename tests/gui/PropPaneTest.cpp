/*
 * Checks CPropPane, which shows twelve rows in a CPropertyGrid: seven read-only values derived
 * from a RipHeader and five editable layout values. UpdateFromHeader turns the header's dots and
 * resolutions into centimetres and a pass count. It reads the base resolutions from the parameter
 * file at each call, so rewriting or removing that file between calls changes the result. Text
 * typed into an editable row is read as its leading integer and published to the layout at once.
 */
#include "gui/PropPane.h"

#include "GuiFixture.h"
#include "engine/RipHeader.h"
#include "gui/PropertyGrid.h"

#include <QTreeWidget>

namespace inkora::test {
namespace {

class PropPaneTest : public GuiFixture {
protected:
    // Only width, height and their resolutions vary between tests; color, bit and byteperline stay
    // fixed, and byteperline 900 surfaces as row 6.
    RipHeader Header(std::uint32_t width, std::int32_t xdpi, std::uint32_t height, std::int32_t ydpi) {
        RipHeader h;
        h.width = width;
        h.xdpi = xdpi;
        h.height = height;
        h.ydpi = ydpi;
        h.color = 4;
        h.bit = 1;
        h.byteperline = 900;
        return h;
    }
};

TEST_F(PropPaneTest, StartsWithTheTwelvePropertiesAndTheirValues) {
    CPropPane pane(m_layout, m_settings.ParameterFile());
    const CPropertyGrid* grid = pane.Grid();
    ASSERT_EQ(grid->Count(), 12);
    EXPECT_EQ(grid->Name(7).toStdString(), "X幅数");
    EXPECT_EQ(grid->Name(11).toStdString(), "PASS数");
    const int initial[12] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(pane.Value(i), initial[i]) << i;
        const bool editable = grid->Tree()->topLevelItem(i)->flags() & Qt::ItemIsEditable;
        EXPECT_EQ(editable, i >= 7) << i;
    }
}

TEST_F(PropPaneTest, HeaderFillsSizesResolutionsAndPasses) {
    CPropPane pane(m_layout, m_settings.ParameterFile());
    pane.UpdateFromHeader(Header(7200, 720, 3600, 600));
    EXPECT_EQ(pane.Value(0), 25); // 25.4 cm truncated
    // 3600 dots at 600 dpi are 6 inches, 15.24 cm, likewise truncated to 15.
    EXPECT_EQ(pane.Value(1), 15);
    EXPECT_EQ(pane.Value(2), 4);
    EXPECT_EQ(pane.Value(3), 720); // scan direction shows xdpi
    EXPECT_EQ(pane.Value(4), 600);
    EXPECT_EQ(pane.Value(6), 900);
    EXPECT_EQ(pane.Value(CPropPane::kPasses), 4); // (720 / 360) * 600 / 300
    pane.UpdateFromHeader(Header(7200, 700, 3600, 600));
    EXPECT_EQ(pane.Value(CPropPane::kPasses), 2); // 700 / 360 = 1 first

    // Zero resolutions in the header or the parameter file do not fault.
    WriteFile(m_settings.ParameterFile(), "[PRINT_PARAMETER]\nHORIZONTAL_BASE_RESOLUTION=0\n");
    // Both the header's xdpi and the file's horizontal base resolution are zero here; the width
    // row then reads 0 and the pass count 0 rather than faulting.
    pane.UpdateFromHeader(Header(7200, 0, 3600, 0));
    EXPECT_EQ(pane.Value(0), 0);
    EXPECT_EQ(pane.Value(CPropPane::kPasses), 0);
    // Without the file the base resolutions are 1.
    std::filesystem::remove(m_settings.ParameterFile());
    pane.UpdateFromHeader(Header(7200, 720, 3600, 360));
    // With base resolutions of 1 the pass count is xdpi times ydpi: 720 * 360.
    EXPECT_EQ(pane.Value(CPropPane::kPasses), 720 * 360);
}

TEST_F(PropPaneTest, TypedTextIsTakenAsItsLeadingNumberAndPublished) {
    CPropPane pane(m_layout, m_settings.ParameterFile());
    const struct {
        const char* typed;
        int value;
    } cases[] = {{"12ab", 12}, {"abc", 0}, {"  -3", -3}, {"+7", 7}, {"", 0}};
    QTreeWidgetItem* copies = pane.Grid()->Tree()->topLevelItem(CPropPane::kCopies);
    for (const auto& c : cases) {
        copies->setText(1, QString::fromUtf8(c.typed));
        EXPECT_EQ(pane.Value(CPropPane::kCopies), c.value) << c.typed;
        // Each edit reaches the layout as soon as the cell text changes; no separate commit step
        // is needed.
        EXPECT_EQ(m_layout.Copies(), c.value) << c.typed;
    }
    pane.Grid()->Tree()->topLevelItem(CPropPane::kXCount)->setText(1, QStringLiteral("3"));
    pane.Grid()->Tree()->topLevelItem(CPropPane::kXGap)->setText(1, QStringLiteral("8"));
    pane.Grid()->Tree()->topLevelItem(CPropPane::kYGap)->setText(1, QStringLiteral("5"));
    EXPECT_EQ(m_layout.XCount(), 3);
    EXPECT_EQ(m_layout.XGap(), 8);
    EXPECT_EQ(m_layout.YGap(), 5);
    // A new header leaves the operator's values alone.
    pane.UpdateFromHeader(Header(7200, 720, 3600, 600));
    EXPECT_EQ(pane.Value(CPropPane::kXCount), 3);
}

} // namespace
} // namespace inkora::test
