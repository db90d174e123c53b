#pragma once

#include <string>

namespace inkora {

// A machine type is named by a language file's MENU value, which is also the name of its work folder;
// choice.ini's WorkDir selects one as that name followed by a separator: '\' as the stations these files
// come from write it, or '/'. A name of "0" (or none) marks a type that is not available. Stateless.
class CMachineType {
public:
    static bool IsAvailable(const std::string& name) { return !name.empty() && name != "0"; }
    // True when workDir selects the available machine type name: exactly the name, letter case included,
    // then one separator.
    static bool IsSelected(const std::string& name, const std::string& workDir);
    // The WorkDir value that selects name.
    static std::string WorkDirOf(const std::string& name) { return name + "\\"; }
};

} // namespace inkora
