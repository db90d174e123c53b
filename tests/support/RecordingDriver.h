#pragma once

#include <map>
#include <string>
#include <vector>

namespace inkora::test {

// The recording driver library seen from a test: where the built libraries are, how to script them and
// what they logged. A test places a copy of a library (with its .ini beside it) in its own folder, or points
// INKORA_RECORDING_CONFIG at a settings file; see RecordingDriver.cpp for the keys and the log format.
class RecordingDriver {
public:
    // The complete printer (and cutter) library, and one lacking SkipLines.
    static std::string LibraryPath();
    static std::string IncompleteLibraryPath();

    // Copies the library to folder/name.so, writes folder/name.ini with Log=folder/name.log and the given
    // [Recording] keys, and returns the library's path.
    static std::string Install(const std::string& folder, const std::string& name,
                               const std::map<std::string, std::string>& script = {},
                               const std::string& library = LibraryPath());
    // The logged calls of the library installed as folder/name.so, one entry per call.
    static std::vector<std::string> Calls(const std::string& folder, const std::string& name);
    // Only the call names (the first word of each entry).
    static std::vector<std::string> CallNames(const std::string& folder, const std::string& name);
    // How many times the call was logged.
    static int CallCount(const std::string& folder, const std::string& name, const std::string& call);
    // The heights that StartPrint received, in call order.
    static std::vector<std::string> StartedHeights(const std::string& folder, const std::string& name);
};

} // namespace inkora::test
