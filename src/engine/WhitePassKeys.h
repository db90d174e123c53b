#pragma once

#include <string>

namespace inkora {

// The keys in section "UV" of the parameter file that switch a white-ink job between its two passes:
// "Count" (0: the colour planes print, 1: the white planes) and "nu" (1: a first pass comes next, 2: a
// second). The station arms a white pass with Count 1 and nu 2 and records, in the same replacement of the
// file, that it did so (kArmedKey): another tool may set those values on purpose, and after a crash only
// what the station armed itself is put back. Putting back writes Count 0 and nu 1 and drops the record.
// Stateless; any thread (CIniFile serialises the writes).
class CWhitePassKeys {
public:
    static constexpr const char* kArmedKey = "nArmedWhitePass";

    // Each false when the file cannot be written; it is then as it was.
    static bool Arm(const std::string& parameterFile);
    static bool PutBack(const std::string& parameterFile);

    enum class Armed {
        No,        // no record of an arming
        Here,      // the record, with Count 1 and nu 2: a white pass this station armed
        Overtaken, // the record, but the keys were changed since: they are another tool's now
    };
    static Armed Find(const std::string& parameterFile);
    // Drops the record and leaves the keys as they are; false when the file cannot be written.
    static bool DropRecord(const std::string& parameterFile);
};

} // namespace inkora
