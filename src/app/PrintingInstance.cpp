#include "PrintingInstance.h"

#include "shell/ConsoleField.h"
#include "shell/LanguageText.h"
#include "shell/ProgramFolder.h"
#include "shell/ReplacementFile.h"
#include "shell/Trace.h"

#include <cstdio>

namespace inkora {

CPrintingInstance::CPrintingInstance(const std::optional<std::string>& appDirOption)
    : m_programFolder(CProgramFolder::Resolve(appDirOption)), m_lock(m_programFolder),
      m_settings(m_programFolder) {}

bool CPrintingInstance::Start() {
    // Texts first, so that even the reason why this instance cannot start is in the operator's language.
    CLanguageText::SetProcessProgramFolder(m_programFolder);
    if (!m_lock.TryAcquire())
        return false;
    m_settings.LoadSettings();
    // A printing process killed while it replaced a settings file left its temporary file behind; with
    // the lock held no other printing process can be writing one now.
    if (const int removed = CReplacementFile::RemoveStale(m_settings.m_strWorkDir))
        INKORA_TRACE("removed %d temporary files left by ended processes in %s", removed,
                     m_settings.m_strWorkDir.c_str());
    return true;
}

bool CPrintingInstance::StartOnConsole() {
    if (Start())
        return true;
    std::fprintf(stderr, "inkora: %s\n", ConsoleText(Explanation()).c_str());
    return false;
}

} // namespace inkora
