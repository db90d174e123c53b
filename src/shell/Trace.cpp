/*
 * Writes trace entries to one process-wide sink, chosen from INKORA_TRACE on first use. Message,
 * MessageW and Error format into fixed stack buffers and prepend the file's base name, the line
 * and the QualifiedName of the function. Each finished entry goes to the sink in one write under
 * its mutex, so entries from different threads do not interleave. SetSink and Enabled take the
 * same mutex.
 */
#include "Trace.h"

#include "TextEncoding.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

namespace inkora {

namespace {

// owned marks a stream that this sink opened and must close; stderr is left open.
struct Sink {
    std::mutex mutex;
    FILE* stream = nullptr;
    bool owned = false;

    Sink() {
        const char* env = std::getenv("INKORA_TRACE");
        Open(env ? env : "");
    }
    ~Sink() { Close(); }

    void Open(const std::string& target) {
        Close();
        if (target.empty() || target == "0")
            return;
        if (target == "1" || target == "-") {
            stream = stderr;
            return;
        }
        // "ae" appends and opens with close-on-exec; if the file cannot be opened, stream stays
        // null and tracing is off.
        stream = std::fopen(target.c_str(), "ae");
        owned = stream != nullptr;
    }
    void Close() {
        if (owned)
            std::fclose(stream);
        stream = nullptr;
        owned = false;
    }
    void Write(std::string_view text) {
        std::lock_guard lock(mutex);
        if (!stream)
            return;
        std::fwrite(text.data(), 1, text.size(), stream);
        // Flushing after each entry keeps everything written up to the last entry if the process
        // then dies.
        std::fflush(stream);
    }
};

Sink& TheSink() {
    static Sink sink;
    return sink;
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string Prefix(const char* file, int line, const char* function) {
    // The widths pad short fields but do not cut long ones; snprintf truncates only at
    // kBufferSize.
    char buf[CTrace::kBufferSize];
    std::snprintf(buf, sizeof buf, "%20s[%4d]<%30s>: ", BaseName(file), line,
                  CTrace::QualifiedName(function).c_str());
    return buf;
}

std::string WideToUtf8(const wchar_t* text) {
    // wchar_t is UTF-32 here; encode directly so the result does not depend on the process locale.
    std::string out;
    for (; *text; ++text) {
        const auto cp = static_cast<char32_t>(*text);
        if (cp <= 0x10FFFF) // beyond Unicode: nothing to encode, so it is left out
            CTextEncoding::AppendUtf8(out, cp);
    }
    return out;
}

} // namespace

// Takes the mutex so that a SetSink from another thread is seen consistently.
bool CTrace::Enabled() {
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    return sink.stream != nullptr;
}

void CTrace::SetSink(const std::string& target) {
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    sink.Open(target);
}

std::string CTrace::QualifiedName(std::string_view pretty) {
    // Cut the argument list (the first '(' outside template brackets), then the return type (the last
    // blank outside brackets), then any namespace in front of the class.
    int depth = 0;
    std::size_t paren = pretty.size();
    for (std::size_t i = 0; i < pretty.size(); ++i) {
        const char c = pretty[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (c == '(' && depth == 0 && i > 0) {
            paren = i;
            break;
        }
    }
    std::string_view name = pretty.substr(0, paren);
    depth = 0;
    // Example: "void inkora::CPrintJob::SetStatus(int)" is cut at '(' and then after the last
    // blank, giving "inkora::CPrintJob::SetStatus".
    for (std::size_t i = name.size(); i-- > 0;) {
        if (name[i] == '>')
            ++depth;
        else if (name[i] == '<')
            --depth;
        else if (name[i] == ' ' && depth == 0) {
            name.remove_prefix(i + 1);
            break;
        }
    }
    for (std::string_view ns : {"inkora::", "(anonymous namespace)::", "{anonymous}::"}) {
        std::size_t at;
        // Only prefixes at the very start are stripped, in list order, so a name beginning with
        // the anonymous namespace and then inkora:: keeps its inkora::.
        while ((at = name.find(ns)) != std::string_view::npos && at == 0)
            name.remove_prefix(ns.size());
    }
    return std::string(name);
}

void CTrace::Message(const char* file, int line, const char* function, const char* format, ...) {
    char buf[kBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf truncates to kBufferSize - 1 bytes and terminates buf.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    TheSink().Write(Prefix(file, line, function) + buf + "\n");
}

void CTrace::MessageW(const char* file, int line, const char* function, const wchar_t* format, ...) {
    // Zero-filled so that buf is terminated even if vswprintf writes nothing.
    wchar_t buf[kBufferSize] = {};
    va_list args;
    va_start(args, format);
    if (std::vswprintf(buf, kBufferSize, format, args) < 0)
        buf[kBufferSize - 1] = L'\0'; // truncated: what fits is kept
    va_end(args);
    TheSink().Write(Prefix(file, line, function) + WideToUtf8(buf) + "\n");
}

void CTrace::Error(const char* file, int line, const char* function, bool quit) {
    char buf[kBufferSize];
    // Error entries start with a blank line and leave names unpadded, so they stand out among
    // regular entries.
    std::snprintf(buf, sizeof buf, "\n%s[%4d]<%s>: %s\n", BaseName(file), line,
                  QualifiedName(function).c_str(), quit ? "ERROR_QUIT" : "ERROR_SYSTEM");
    TheSink().Write(buf);
}

void CTrace::Raw(std::string_view text) {
    // No newline is added; text goes out exactly as given.
    TheSink().Write(text);
}

} // namespace inkora
