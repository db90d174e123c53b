#pragma once

#include "support/TempDir.h"

#include <string>

namespace inkora::test {

// A temporary copy of the build's staged program folder (choice.ini, the language files and the work
// folder), for tests that run the inkora executable on a folder of their own. Removed on destruction.
class StagedProgramFolder : public TempDir {
public:
    StagedProgramFolder();

    // The work folder, without a trailing '/'.
    std::string Work() const { return *this / "Inkora_K4C"; }
};

} // namespace inkora::test
