/*
 * Copies a text byte by byte, writing four characters as two-byte escapes and passing every other
 * byte through unchanged.
 */
#include "ConsoleField.h"

namespace inkora {

std::string ConsoleField(std::string_view text) {
    std::string field;
    field.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        // Escaping backslash itself keeps a literal backslash followed by t in a name from reading
        // back as a tab.
        case '\\':
            field += "\\\\";
            break;
        case '\t':
            field += "\\t";
            break;
        case '\n':
            field += "\\n";
            break;
        case '\r':
            field += "\\r";
            break;
        default:
            field += c;
        }
    }
    return field;
}

} // namespace inkora
