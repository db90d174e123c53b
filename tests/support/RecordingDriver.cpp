// A printer driver library for tests: every call is appended, with its arguments, to a text log, and the
// results of the calls that can refuse or fail are scripted. Also a cutter library (WritePrnData).
//
// Settings, read at load and again at every InitPrinter: the INI file named by INKORA_RECORDING_CONFIG, else
// the file beside this library with ".ini" in place of ".so" (so a copy in a work folder brings its own).
// The script is read by a few lines of its own, not by the settings reader under test, so a fault there
// fails the tests of that reader instead of crashing every test that prints. Section [Recording]:
//   Log=<path>            the call log (appended; no log when empty)
//   InitPrinter=<n>       result of InitPrinter (default 1; 0 refuses)
//   StartPrint=<n>        result of StartPrint (default 1; 0 refuses)
//   FailWriteAt=<n>       the n-th WriteRipData since InitPrinter returns -1 (default 0: never)
//   WriteDelayMs=<n>      each WriteRipData takes this long (default 0)
//   GetCurrentPass=<n>    result of GetCurrentPass (default 1)
//   MaxHexBytes=<n>       lines up to this length are logged as hex, longer ones as an FNV-1a hash (64)
// Log lines: "InitPrinter 1", "StartPrint <12 header words> 0", "WriteRipData <length> <hex>|#<hash>",
// "SkipLines <n>", "PausePrint", "ResumePrint", "AbortPrint", "EndRipData", "ChangeFeedingData <n>",
// "GetCurrentPass", "ChangeBidData <n>", "GetCurrentInkmode", "WritePrnData <count> <hex>".
// Built without SkipLines when RECORDING_OMIT_SKIPLINES is defined (a library lacking an entry point).
#define INKORA_DRIVER_EXPORTS
#include "engine/DriverApi.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char* kSection = "Recording";

struct Script {
    std::string log;
    int initResult = 1;
    int startResult = 1;
    int failWriteAt = 0;
    int writeDelayMs = 0;
    int currentPass = 1;
    int maxHexBytes = 64;
};

std::mutex g_mutex;
Script g_script;
int g_writes = 0;

std::string ConfigPath() {
    if (const char* env = std::getenv("INKORA_RECORDING_CONFIG"))
        return env;
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&ConfigPath), &info) || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const auto dot = path.rfind(".so");
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ".ini";
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The key=value lines of the script's section (as the setup writes them: plain UTF-8, one key a line).
std::map<std::string, std::string> ReadSection(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        line = Trimmed(line);
        if (!line.empty() && line.front() == '[') {
            inSection = line == std::string("[") + kSection + "]";
            continue;
        }
        const auto equals = line.find('=');
        if (inSection && equals != std::string::npos)
            values.emplace(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
    }
    return values;
}

void LoadScript() {
    const auto values = ReadSection(ConfigPath());
    const auto number = [&values](const char* key, int def) {
        const auto it = values.find(key);
        return it == values.end() || it->second.empty() ? def : std::atoi(it->second.c_str());
    };
    const auto log = values.find("Log");
    g_script.log = log == values.end() ? std::string() : log->second;
    g_script.initResult = number("InitPrinter", 1);
    g_script.startResult = number("StartPrint", 1);
    g_script.failWriteAt = number("FailWriteAt", 0);
    g_script.writeDelayMs = number("WriteDelayMs", 0);
    g_script.currentPass = number("GetCurrentPass", 1);
    g_script.maxHexBytes = number("MaxHexBytes", 64);
}

std::string Hex(const unsigned char* data, int length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string Bytes(const unsigned char* data, int length) {
    if (!data || length <= 0)
        return "";
    if (length <= g_script.maxHexBytes)
        return Hex(data, length);
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < length; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    char buf[24];
    std::snprintf(buf, sizeof buf, "#%016llx", static_cast<unsigned long long>(hash));
    return buf;
}

void Log(const std::string& line) {
    if (g_script.log.empty())
        return;
    if (FILE* f = std::fopen(g_script.log.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// The server and the job processor load the library on their own threads: a load may run this while the
// other thread already calls into the library.
struct Loader {
    Loader() {
        std::lock_guard lock(g_mutex);
        LoadScript();
    }
} g_loader;

} // namespace

extern "C" {

int InitPrinter(int arg) {
    std::lock_guard lock(g_mutex);
    LoadScript();
    g_writes = 0;
    Log("InitPrinter " + std::to_string(arg));
    return g_script.initResult;
}

int StartPrint(const void* header, int arg) {
    std::lock_guard lock(g_mutex);
    std::string line = "StartPrint";
    const auto* bytes = static_cast<const unsigned char*>(header);
    for (int i = 0; i < 12; ++i) {
        const std::uint32_t word = std::uint32_t(bytes[4 * i]) | (std::uint32_t(bytes[4 * i + 1]) << 8) |
                                   (std::uint32_t(bytes[4 * i + 2]) << 16) |
                                   (std::uint32_t(bytes[4 * i + 3]) << 24);
        line += " " + std::to_string(static_cast<std::int32_t>(word));
    }
    Log(line + " " + std::to_string(arg));
    return g_script.startResult;
}

int WriteRipData(const unsigned char* data, int length) {
    int delayMs = 0;
    int result = 0;
    {
        std::lock_guard lock(g_mutex);
        ++g_writes;
        Log("WriteRipData " + std::to_string(length) + " " + Bytes(data, length));
        delayMs = g_script.writeDelayMs;
        result = g_writes == g_script.failWriteAt ? -1 : length;
    }
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return result;
}

#ifndef RECORDING_OMIT_SKIPLINES
int SkipLines(int count) {
    std::lock_guard lock(g_mutex);
    Log("SkipLines " + std::to_string(count));
    return 1;
}
#endif

#define RECORDING_NO_ARGUMENT(name)                                                                          \
    int name(void) {                                                                                         \
        std::lock_guard lock(g_mutex);                                                                       \
        Log(#name);                                                                                          \
        return 1;                                                                                            \
    }
RECORDING_NO_ARGUMENT(PausePrint)
RECORDING_NO_ARGUMENT(ResumePrint)
RECORDING_NO_ARGUMENT(AbortPrint)
RECORDING_NO_ARGUMENT(EndRipData)
RECORDING_NO_ARGUMENT(GetCurrentInkmode)

int ChangeFeedingData(int delta) {
    std::lock_guard lock(g_mutex);
    Log("ChangeFeedingData " + std::to_string(delta));
    return 1;
}

int GetCurrentPass(void) {
    std::lock_guard lock(g_mutex);
    Log("GetCurrentPass");
    return g_script.currentPass;
}

int ChangeBidData(int delta) {
    std::lock_guard lock(g_mutex);
    Log("ChangeBidData " + std::to_string(delta));
    return 1;
}

int WritePrnData(const unsigned char* data, int count) {
    std::lock_guard lock(g_mutex);
    Log("WritePrnData " + std::to_string(count) + (count > 0 ? " " + Bytes(data, count) : std::string()));
    return 1;
}

} // extern "C"
