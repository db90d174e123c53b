/*
 * Copies the build's staged choice.ini, language files and one work folder into the temporary
 * folder.
 */
#include "StagedProgramFolder.h"

#include <filesystem>

namespace inkora::test {

StagedProgramFolder::StagedProgramFolder() {
    namespace fs = std::filesystem;
    const std::string stage = StageDir();
    fs::copy(stage + "choice.ini", *this / "choice.ini");
    fs::copy(stage + "Language", *this / "Language", fs::copy_options::recursive);
    fs::copy(stage + "Inkora_K4C", Work(), fs::copy_options::recursive);
}

} // namespace inkora::test
