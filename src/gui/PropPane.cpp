/*
 * Fills a CPropertyGrid with the twelve entries of kProperties and shows values derived from a
 * RipHeader. Operator edits of the layout entries go to CLayoutSettings and are then re-emitted.
 * Header sizes become whole centimetres, and the pass count uses base resolutions read from the
 * parameter file at each update.
 */
#include "gui/PropPane.h"

#include "engine/LayoutSettings.h"
#include "engine/RipHeader.h"
#include "gui/PropertyGrid.h"
#include "gui/UiText.h"
#include "shell/IniFile.h"
#include "shell/Trace.h"

#include <QFontDatabase>
#include <cstdint>

namespace inkora {

namespace {

// One grid row: its initial name, whether the operator may edit it, its starting value, and the
// PANE key and default text of its description.
struct PropertySpec {
    const char* name;
    bool editable;
    int initial;
    const char* descriptionKey;
    const char* descriptionDefault;
};

// Array order is grid index order, so kXCount, kXGap, kCopies, kYGap and kPasses must match
// positions 7 to 11.
const PropertySpec kProperties[CPropPane::kCount] = {
    {"宽度(cm)", false, 0, "310", "输出图像的宽度"},
    {"高度(cm)", false, 0, "320", "输出图像的高度"},
    {"颜色数", false, 0, "330", "输出图像的颜色数"},
    {"Y-DPI(扫描)", false, 0, "340", "输出图像的扫描方向分辨率"},
    {"X-DPI(步进)", false, 0, "350", "输出图像的步进方向分辨率"},
    {"每像素位数", false, 0, "360", "输出图像每像素位数"},
    {"每行字节数", false, 0, "370", "输出图像每行字节数"},
    {"X幅数", true, 1, "380", "X幅数"},
    {"X间隔", true, 0, "390", "X间隔"},
    {"Y幅数", true, 1, "400", "Y幅数"},
    {"Y间隔", true, 0, "410", "Y间隔"},
    {"PASS数", true, 0, "42", "PASS数"},
};

// Size in whole centimetres; a zero resolution shows 0 instead of dividing by it.
int Centimetres(std::uint32_t pixels, std::int32_t dpi) {
    if (dpi == 0)
        return 0;
    // The result is truncated after scaling: 3000 pixels at 300 dpi give 10 × 2.54 = 25.4, shown
    // as 25.
    return static_cast<int>(double(pixels) / double(std::uint32_t(dpi)) * 2.54);
}

} // namespace

CPropPane::CPropPane(CLayoutSettings& layout, std::string parameterFile, QWidget* parent)
    : QDockWidget(parent), m_layout(layout), m_parameterFile(std::move(parameterFile)),
      m_grid(new CPropertyGrid(this)) {
    setObjectName(QStringLiteral("propertyPane"));
    setWindowTitle(QStringLiteral("Property"));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_grid->setFont(font);
    for (const auto& p : kProperties)
        m_grid->AddProperty(QString::fromUtf8(p.name), p.initial,
                            UiText("PANE", p.descriptionKey, p.descriptionDefault), p.editable);
    setWidget(m_grid);
    setFocusProxy(m_grid);
    connect(m_grid, &CPropertyGrid::PropertyChanged, this, &CPropPane::OnPropertyChanged);
}

void CPropPane::UpdateFromHeader(const RipHeader& header) {
    m_grid->SetValue(0, Centimetres(header.width, header.xdpi));
    m_grid->SetValue(1, Centimetres(header.height, header.ydpi));
    m_grid->SetValue(2, header.color);
    m_grid->SetValue(3, header.xdpi);
    m_grid->SetValue(4, header.ydpi);
    m_grid->SetValue(5, header.bit);
    m_grid->SetValue(6, static_cast<int>(header.byteperline));
    // A missing key reads as 1, so without base resolutions the pass count is xdpi times ydpi.
    const auto h =
        std::uint32_t(CIniFile::ReadInt(m_parameterFile, "PRINT_PARAMETER", "HORIZONTAL_BASE_RESOLUTION", 1));
    const auto v =
        std::uint32_t(CIniFile::ReadInt(m_parameterFile, "PRINT_PARAMETER", "VERTICAL_BASE_RESOLUTION", 1));
    // A base resolution of 0 cannot divide; the pass count then shows 0.
    std::uint32_t passes = 0;
    if (h != 0 && v != 0)
        passes = ((std::uint32_t(header.xdpi) / h) * std::uint32_t(header.ydpi)) / v;
    m_grid->SetValue(kPasses, static_cast<int>(passes));
}

void CPropPane::ClearHeader() {
    for (int i = 0; i < kCount; ++i)
        if (i < kXCount || i == kPasses)
            m_grid->ClearValue(i);
}

int CPropPane::Value(int index) const {
    return m_grid->Value(index);
}

void CPropPane::SetCaptionName(const QString& name) {
    m_captionName = name;
    setWindowTitle(name.isEmpty() ? UiText("PANE", "3") : name);
}

void CPropPane::ApplyLanguage() {
    // The shown file's name is no text of any language: it stays.
    SetCaptionName(m_captionName);
    for (int i = 0; i < kCount; ++i) {
        m_grid->SetName(i, UiText("PANE", std::to_string(31 + i)));
        m_grid->SetDescription(
            i, UiText("PANE", kProperties[i].descriptionKey, kProperties[i].descriptionDefault));
    }
}

void CPropPane::OnPropertyChanged(int index, int value) {
    INKORA_TRACE("属性表项改变");
    // Only indexes 7 to 10 reach CLayoutSettings; a change to any other row, such as kPasses, is
    // still re-emitted.
    switch (index) {
    case kXCount:
        m_layout.SetXCount(value);
        break;
    case kXGap:
        m_layout.SetXGap(value);
        break;
    case kCopies:
        m_layout.SetCopies(value);
        break;
    case kYGap:
        m_layout.SetYGap(value);
        break;
    default:
        break;
    }
    emit PropertyChanged(index, value);
}

} // namespace inkora
