#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace inkora {

// The diagnostic trace. Each entry is a prefix line "%20s[%4d]<%30s>: " with the source file, the line and
// the qualified operation name, then the message and a newline. Formatting uses fixed buffers of 4096
// bytes (narrow) or 4096 wide characters (wide) and truncates rather than overflows.
//
// The sink is chosen once from the environment: nothing by default; INKORA_TRACE=1 writes to standard
// error; any other value of INKORA_TRACE names a file that entries are appended to. Tests may redirect it.
// Thread-safe: one entry is written as one piece.
class CTrace {
public:
    static constexpr std::size_t kBufferSize = 4096;

    static bool Enabled();
    static void Message(const char* file, int line, const char* function, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    static void MessageW(const char* file, int line, const char* function, const wchar_t* format, ...);
    // "ERROR_SYSTEM" (quit = false) or "ERROR_QUIT" entries.
    static void Error(const char* file, int line, const char* function, bool quit);
    // Text written as it stands, without the prefix (the printer USB link writes its own texts this way).
    static void Raw(std::string_view text);

    // Redirects the trace: "" turns it off, "1" or "-" sends it to standard error, else a file to append to.
    static void SetSink(const std::string& target);

    // "void inkora::CPrintJob::SetStatus(int)" -> "CPrintJob::SetStatus".
    static std::string QualifiedName(std::string_view prettyFunction);
};

} // namespace inkora

#define INKORA_TRACE(...)                                                                                    \
    do {                                                                                                     \
        if (::inkora::CTrace::Enabled())                                                                     \
            ::inkora::CTrace::Message(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__);                 \
    } while (0)
#define INKORA_TRACEW(...)                                                                                   \
    do {                                                                                                     \
        if (::inkora::CTrace::Enabled())                                                                     \
            ::inkora::CTrace::MessageW(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__);                \
    } while (0)
// Entries of work done for an operation that the trace's readers know by another name than the function
// that does it ("CNozzleVoltage::Send").
#define INKORA_TRACE_AS(operation, ...)                                                                      \
    do {                                                                                                     \
        if (::inkora::CTrace::Enabled())                                                                     \
            ::inkora::CTrace::Message(__FILE__, __LINE__, operation, __VA_ARGS__);                           \
    } while (0)
#define INKORA_TRACE_ERROR_SYSTEM_AS(operation) ::inkora::CTrace::Error(__FILE__, __LINE__, operation, false)
#define INKORA_TRACE_ERROR_SYSTEM() ::inkora::CTrace::Error(__FILE__, __LINE__, __PRETTY_FUNCTION__, false)
#define INKORA_TRACE_ERROR_QUIT() ::inkora::CTrace::Error(__FILE__, __LINE__, __PRETTY_FUNCTION__, true)
