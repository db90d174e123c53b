/*
 * Matches folder entry names against a case-insensitive wildcard and collects the matches from one
 * POSIX directory listing.
 */
#include "document/FileList.h"

#include <dirent.h>
#include <memory>

namespace inkora {

namespace {

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool CFileList::Matches(std::string_view name, std::string_view pattern) {
    // Greedy matching with one back-tracking point: the position after the last '*'.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // A '*' first matches nothing; its pattern position and the name position are kept for
        // retrying.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++n;
            ++p;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing '*'s match the empty rest, so an empty name matches "" or "*".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

void CFileList::ListFiles(const std::string& folder, std::string_view pattern, std::set<std::string>& names) {
    // The deleter runs closedir on every return path.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (Matches(name, pattern))
            names.emplace(name);
    }
}

} // namespace inkora
