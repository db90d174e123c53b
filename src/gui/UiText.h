#pragma once

#include "shell/LanguageText.h"

#include <QString>

namespace inkora {

// GetLanguageText for widgets: the operator's text of section/key in the current language, as a QString.
inline QString UiText(std::string_view section, std::string_view key, std::string_view def = "ERROR") {
    return QString::fromStdString(GetLanguageText(section, key, def));
}

} // namespace inkora
