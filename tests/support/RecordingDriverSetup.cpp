#include "support/RecordingDriver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace inkora::test {

std::string RecordingDriver::LibraryPath() {
    return INKORA_RECORDING_DRIVER;
}

std::string RecordingDriver::IncompleteLibraryPath() {
    return INKORA_RECORDING_DRIVER_INCOMPLETE;
}

std::string RecordingDriver::Install(const std::string& folder, const std::string& name,
                                     const std::map<std::string, std::string>& script,
                                     const std::string& library) {
    const std::string base = (std::filesystem::path(folder) / name).string();
    std::filesystem::create_directories(folder);
    // A new file, never the old one rewritten: a copy installed before may still be mapped in this process
    // (a library that cannot be unloaded stays), and rewriting its pages under it would crash the test.
    std::filesystem::remove(base + ".so");
    std::filesystem::copy_file(library, base + ".so");
    // Written plainly: the driver reads it without the settings reader that some tests are testing.
    std::ofstream ini(base + ".ini", std::ios::trunc);
    ini << "[Recording]\nLog=" << base << ".log\n";
    for (const auto& [key, value] : script)
        ini << key << '=' << value << '\n';
    return base + ".so";
}

std::vector<std::string> RecordingDriver::Calls(const std::string& folder, const std::string& name) {
    std::vector<std::string> calls;
    std::ifstream in(std::filesystem::path(folder) / (name + ".log"));
    for (std::string line; std::getline(in, line);)
        calls.push_back(line);
    return calls;
}

std::vector<std::string> RecordingDriver::CallNames(const std::string& folder, const std::string& name) {
    std::vector<std::string> names;
    for (const auto& call : Calls(folder, name))
        names.push_back(call.substr(0, call.find(' ')));
    return names;
}

int RecordingDriver::CallCount(const std::string& folder, const std::string& name, const std::string& call) {
    const auto names = CallNames(folder, name);
    return int(std::count(names.begin(), names.end(), call));
}

std::vector<std::string> RecordingDriver::StartedHeights(const std::string& folder, const std::string& name) {
    std::vector<std::string> heights;
    for (const auto& call : Calls(folder, name))
        if (call.rfind("StartPrint", 0) == 0) {
            std::istringstream words(call);
            std::string word;
            for (int i = 0; i < 6; ++i) // the height is StartPrint's fifth argument
                words >> word;
            heights.push_back(word);
        }
    return heights;
}

} // namespace inkora::test
