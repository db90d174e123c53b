#pragma once

#include <string>
#include <string_view>

namespace inkora {

// One field of the headless service's tab-separated status lines: backslash, tab, line feed and carriage
// return are written as \\, \t, \n and \r, so a file name can never split a job's line or shift its
// fields. A reader undoes it by reading the escapes back.
std::string ConsoleField(std::string_view text);

} // namespace inkora
