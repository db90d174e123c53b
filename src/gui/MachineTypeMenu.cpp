/*
 * Builds the five machine-type items and keeps their texts and radio marks in step with the
 * language file and with choice.ini's WorkDir, reading both again each time the menu opens. A
 * chosen item is checked against the files, confirmed, and written to WorkDir. The settings are
 * then reloaded, the marks redrawn, and the close callback run.
 */
#include "gui/MachineTypeMenu.h"

#include "gui/CommandIds.h"
#include "gui/MessageBox.h"
#include "gui/UiText.h"
#include "shell/AppSettings.h"
#include "shell/IniFile.h"
#include "shell/MachineType.h"

#include <QActionGroup>
#include <cerrno>
#include <cstring>

namespace inkora {

CMachineTypeMenu::CMachineTypeMenu(CAppSettings& settings, std::function<void()> requestClose,
                                   QWidget* parent)
    : QMenu(parent), m_settings(settings), m_requestClose(std::move(requestClose)) {
    setObjectName(QStringLiteral("machineTypeMenu"));
    // One group: radio marks, at most one of them set (none when WorkDir names no item).
    auto* group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int i = 0; i < kTypes; ++i) {
        m_items[i] = addAction(QString());
        // Item i carries command id ID_MACHINE_TYPE_FIRST + i. The lambda below captures i by
        // value, so each item selects its own type.
        m_items[i]->setData(ID_MACHINE_TYPE_FIRST + i);
        m_items[i]->setCheckable(true);
        group->addAction(m_items[i]);
        connect(m_items[i], &QAction::triggered, this, [this, i] { SelectMachineType(i); });
    }
    // WorkDir can change outside this menu, so the marks are rebuilt from the file on every
    // opening rather than kept.
    connect(this, &QMenu::aboutToShow, this, &CMachineTypeMenu::UpdateItems);
    UpdateItems();
}

void CMachineTypeMenu::UpdateItems() {
    const std::string workDir = CIniFile::ReadString(m_settings.ChoiceIni(), "Inkora", "WorkDir", "");
    for (int i = 0; i < kTypes; ++i) {
        m_items[i]->setText(UiText("MENU", Key(i), ""));
        m_items[i]->setChecked(CMachineType::IsSelected(GetLanguageText("MENU", Key(i), "ERROR"), workDir));
    }
}

void CMachineTypeMenu::SelectMachineType(int item) {
    const std::string workDir = CIniFile::ReadString(m_settings.ChoiceIni(), "Inkora", "WorkDir", "");
    const std::string name = GetLanguageText("MENU", Key(item), "0");
    // A triggered item toggles its own mark; the files decide it.
    UpdateItems();
    // An unavailable type, or the one WorkDir already names, ends here with nothing asked and
    // nothing written.
    if (!CMachineType::IsAvailable(name) || CMachineType::IsSelected(name, workDir))
        return;
    if (!AskConfirmation("1", parentWidget()))
        return;
    if (!CIniFile::WriteString(m_settings.ChoiceIni(), "Inkora", "WorkDir", CMachineType::WorkDirOf(name))) {
        CMessageBox::Information(parentWidget(), QStringLiteral("Inkora"),
                                 QStringLiteral("%1: %2").arg(QString::fromStdString(m_settings.ChoiceIni()),
                                                              QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    // The reload comes before the marks are redrawn and before the close request, so the settings
    // in use already follow the new WorkDir.
    m_settings.LoadSettings();
    UpdateItems();
    if (m_requestClose)
        m_requestClose();
}

} // namespace inkora
