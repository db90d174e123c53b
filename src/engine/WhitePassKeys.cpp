/*
 * Reads and writes the white-pass keys of section "UV" through CIniFile. Each change is a single
 * WriteStrings call that carries the values to set together with the keys to remove, so the record
 * and the keys change together. Find tells apart an absent record, a record whose keys still hold
 * the armed values, and one whose keys no longer do.
 */
#include "engine/WhitePassKeys.h"

#include "engine/WhiteInkMode.h"
#include "shell/IniDocument.h"
#include "shell/IniFile.h"

namespace inkora {

namespace {
constexpr const char* kSection = CWhiteInkMode::kSection;
} // namespace

bool CWhitePassKeys::Arm(const std::string& parameterFile) {
    return CIniFile::WriteStrings(parameterFile, kSection, {{"Count", "1"}, {"nu", "2"}, {kArmedKey, "1"}});
}

bool CWhitePassKeys::PutBack(const std::string& parameterFile) {
    // The second list names the keys to remove, so the record goes with the same write.
    return CIniFile::WriteStrings(parameterFile, kSection, {{"Count", "0"}, {"nu", "1"}}, {kArmedKey});
}

CWhitePassKeys::Armed CWhitePassKeys::Find(const std::string& parameterFile) {
    const auto doc = CIniFile::Current(parameterFile);
    if (!doc || !doc->Find(kSection, kArmedKey))
        return Armed::No;
    // An absent Count or nu reads as 0, so a record with either key missing counts as Overtaken.
    const bool armed = CIniFile::ReadInt(doc.get(), kSection, "Count", 0) == 1 &&
                       CIniFile::ReadInt(doc.get(), kSection, "nu", 0) == 2;
    return armed ? Armed::Here : Armed::Overtaken;
}

bool CWhitePassKeys::DropRecord(const std::string& parameterFile) {
    return CIniFile::WriteStrings(parameterFile, kSection, {}, {kArmedKey});
}

} // namespace inkora
