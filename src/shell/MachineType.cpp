/*
 * Compares a WorkDir value with a machine type name: it must be exactly the name followed by one
 * slash or backslash.
 */
#include "MachineType.h"

namespace inkora {

bool CMachineType::IsSelected(const std::string& name, const std::string& workDir) {
    return IsAvailable(name) && workDir.size() == name.size() + 1 && workDir.starts_with(name) &&
           (workDir.back() == '\\' || workDir.back() == '/');
}

} // namespace inkora
