/*
 * Builds the About box by hand from the dialog-unit coordinates of a fixed template. The
 * constructor reads CAppSettings once to name the two libraries. It measures the widest label to
 * get a pixel shift and moves every version field and the OK button right by it, while the labels
 * and the dialog grow by the same amount. AddLabel and AddVersion create children that the dialog
 * owns.
 */
#include "gui/AboutDlg.h"

#include "gui/DialogUnits.h"
#include "shell/AppSettings.h"
#include "shell/FileVersion.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace inkora {

namespace {

// The template's size and the left edge of its version fields, in dialog units.
constexpr int kWidth = 236;
constexpr int kHeight = 145;
// The shift calculation below uses this as the point the labels must not reach.
constexpr int kFieldLeft = 75;

QString FileLabel(const std::string& path) {
    // Without a '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // used; "lib/setting.so" gives "setting.so:".
    return QString::fromStdString(path.substr(path.find_last_of('/') + 1)) + QLatin1Char(':');
}

} // namespace

CAboutDlg::CAboutDlg(const std::string& programFolder, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Inkora"));
    setModal(true);
    // The libraries of the work folder that choice.ini names at this moment.
    const CAppSettings current(programFolder);
    const QString labels[] = {QStringLiteral("inkora:"), FileLabel(current.m_strSettingDll),
                              FileLabel(current.m_strPrinterDll)};

    const CDialogUnits units(fontMetrics());
    // The template's labels were made for short file names; longer ones move the fields right instead of
    // being cut off.
    int widest = 0;
    for (const QString& label : labels)
        widest = std::max(widest, fontMetrics().horizontalAdvance(label));
    // Labels start at 20 units, and each needs 2 units of gap before the fields. For example, with
    // an average character width of 8 px, this is 40 + widest + 4 - 150: a widest label of 120 px
    // shifts by 14 px, and one of 100 px by 0.
    const int shift = std::max(0, units.X(20) + widest + units.X(2) - units.X(kFieldLeft));
    const auto field = [&](int x, int y, int width, int height) {
        return units.Rect(x, y, width, height).translated(shift, 0);
    };

    auto* icon = AddLabel("icon", QString(), units.Rect(14, 14, 20, 20));
    // An application without a window icon shows the style's desktop icon instead.
    const QIcon appIcon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_DesktopIcon)
                                                              : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(icon->size()));
    AddLabel("name", QStringLiteral("Inkora"), units.Rect(42, 14, 114, 8));
    AddLabel("description", QStringLiteral("Print control station"), units.Rect(42, 26, 114, 8));

    // Each label grows by the shift so that a long name is not cut off at the field.
    AddLabel("programLabel", labels[0], units.Rect(20, 44, 58, 18).adjusted(0, 0, shift, 0));
    AddVersion("programVersion", kProgramFile, field(76, 40, 103, 19));
    AddLabel("settingLabel", labels[1], units.Rect(19, 74, 58, 18).adjusted(0, 0, shift, 0));
    AddVersion("settingVersion", current.m_strSettingDll, field(75, 70, 103, 19));
    AddLabel("driverLabel", labels[2], units.Rect(20, 103, 58, 18).adjusted(0, 0, shift, 0));
    AddVersion("driverVersion", current.m_strPrinterDll, field(76, 99, 103, 19));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(field(179, 124, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Only the width follows the shift; the height stays the template's.
    setFixedSize(units.X(kWidth) + shift, units.Y(kHeight));
}

QLabel* CAboutDlg::AddLabel(const char* name, const QString& text, QRect rect) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLineEdit* CAboutDlg::AddVersion(const char* name, const std::string& file, QRect rect) {
    auto* edit = new QLineEdit(QString::fromStdString(CFileVersion::Read(file)), this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setGeometry(rect);
    return edit;
}

} // namespace inkora
