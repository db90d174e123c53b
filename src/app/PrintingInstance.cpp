#include "PrintingInstance.h"

#include "shell/LanguageText.h"
#include "shell/ProgramFolder.h"

#include <cstdio>

namespace inkora {

CPrintingInstance::CPrintingInstance(const std::optional<std::string>& appDirOption)
    : m_programFolder(CProgramFolder::Resolve(appDirOption)), m_lock(m_programFolder),
      m_settings(m_programFolder) {}

bool CPrintingInstance::Start() {
    if (!m_lock.TryAcquire())
        return false;
    CLanguageText::SetProcessProgramFolder(m_programFolder);
    m_settings.LoadSettings();
    return true;
}

bool CPrintingInstance::StartOnConsole() {
    if (Start())
        return true;
    std::fprintf(stderr, "inkora: %s\n", Explanation().c_str());
    return false;
}

} // namespace inkora
