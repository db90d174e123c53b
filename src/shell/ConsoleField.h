#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inkora {

// One field of a tab-separated line (the headless service's status lines, the control socket's records):
// backslash, tab, line feed and carriage return are written as \\, \t, \n and \r, so a file name can never
// split a line or shift its fields.
std::string ConsoleField(std::string_view text);

// The text that ConsoleField made field from; nullopt for a field that ConsoleField cannot have made (a
// raw tab, line feed or carriage return, or a backslash not followed by one of \ t n r).
std::optional<std::string> ReadConsoleField(std::string_view field);

} // namespace inkora
