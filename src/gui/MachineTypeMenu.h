#pragma once

#include <QMenu>
#include <functional>
#include <string>

namespace inkora {

class CAppSettings;

// The Machine type menu: five items whose texts (MENU "51" to "55") are also the work folders' names. The
// item naming choice.ini's WorkDir (with either separator) carries a radio mark. Choosing another, available
// type asks first, writes it to choice.ini, reloads the program's paths and asks the window to close, so the
// next start runs on the new work folder. UI thread only.
class CMachineTypeMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kTypes = 5;

    CMachineTypeMenu(CAppSettings& settings, std::function<void()> requestClose, QWidget* parent = nullptr);

    // Texts and the radio mark as the files say now (also run each time the menu is shown).
    void UpdateItems();
    // The command of item 0 to 4.
    void SelectMachineType(int item);

private:
    static std::string Key(int item) { return std::to_string(51 + item); }

    CAppSettings& m_settings;
    std::function<void()> m_requestClose;
    QAction* m_items[kTypes] = {};
};

} // namespace inkora
