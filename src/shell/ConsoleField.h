#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inkora {

// One field of a tab-separated line (the headless service's status lines, the control socket's records,
// the job listing): backslash, tab, line feed and carriage return are written as \\, \t, \n and \r, so a
// file name can never split a line or shift its fields. No control character reaches the terminal either,
// so a file name cannot drive it: the other C0 controls and DEL become \xNN, the C1 controls (U+0080 to
// U+009F, as UTF-8) become \u00NN and a byte that is not part of valid UTF-8 becomes \xNN. Valid UTF-8
// (Chinese names) stays as it is.
std::string ConsoleField(std::string_view text);

// A message for the operator's console (standard error), which may span lines: escaped as ConsoleField
// escapes a field, except that its line feeds stay line breaks.
std::string ConsoleText(std::string_view text);

// The text that ConsoleField made field from, byte for byte; nullopt for a field that ConsoleField cannot
// have made (a raw tab, line feed or carriage return, or a backslash not followed by one of \ t n r, by x
// and two hexadecimal digits, or by u00 and the two digits of a C1 control).
std::optional<std::string> ReadConsoleField(std::string_view field);

} // namespace inkora
