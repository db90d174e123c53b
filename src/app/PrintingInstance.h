#pragma once

#include "shell/AppSettings.h"
#include "shell/InstanceLock.h"

#include <optional>
#include <string>

namespace inkora {

// The start of a mode that prints from a program folder (the window, the headless service, --print).
// Constructing it only resolves the folder; Start() points the language texts at the folder, takes the
// folder's instance lock, so that no two processes print one hot folder, then loads its settings and
// removes the temporary files that killed processes left in the work folder.
// The lock is held until this object ends. Main thread only.
class CPrintingInstance {
public:
    explicit CPrintingInstance(const std::optional<std::string>& appDirOption);

    // False when another process prints this folder or the lock file cannot be opened; Explanation() then
    // gives the operator's one-line reason, and nothing else has been set up.
    bool Start();
    // Start() for the console modes: the reason goes to standard error as one "inkora: " line.
    bool StartOnConsole();
    std::string Explanation() const { return m_lock.Explanation(); }

    const std::string& ProgramFolder() const { return m_programFolder; }
    // Loaded by Start(); the window reloads it after a machine-type switch.
    CAppSettings& Settings() { return m_settings; }

private:
    std::string m_programFolder;
    CInstanceLock m_lock;
    CAppSettings m_settings;
};

} // namespace inkora
