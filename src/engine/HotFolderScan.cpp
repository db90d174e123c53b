/*
 * Finds the hot folder's print files and puts them in print order. ListCandidates reads the folder
 * once, drops names without a print extension before it stats anything, keeps only what stat
 * reports as a regular file, and sorts the survivors with Utf16Less. Utf16Less re-encodes both
 * names through CTextEncoding on every comparison, so a sort of n names does O(n log n) encodings.
 */
#include "engine/HotFolderScan.h"

#include "shell/TextEncoding.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace inkora {

namespace {

// Only the name's ASCII capitals are folded, so the suffix must be given in lower case: "A.PRT"
// matches ".prt", but a suffix of ".PRT" would never match.
bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                      [](char s, char n) { return s == ((n >= 'A' && n <= 'Z') ? char(n - 'A' + 'a') : n); });
}

// UTF-16LE code units of a UTF-8 name, without the byte-order mark.
std::u16string Utf16Units(std::string_view utf8) {
    // The encoder writes a two-byte BOM first, so the loop starts at byte 2; an odd trailing byte
    // is dropped by the i + 1 bound.
    const std::string bytes = CTextEncoding::Encode(utf8, TextEncoding::Utf16LeBom);
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        units.push_back(char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
    return units;
}

} // namespace

bool CHotFolderScan::IsPrintFileName(std::string_view name) {
    return EndsWithNoCase(name, ".prt") || EndsWithNoCase(name, ".prn");
}

// Comparing code units differs from comparing UTF-8 bytes only above U+FFFF: such characters
// become surrogates (0xD800 to 0xDFFF), which sort before U+E000 to U+FFFF, whereas their UTF-8
// bytes sort after.
bool CHotFolderScan::Utf16Less(std::string_view a, std::string_view b) {
    const std::u16string ua = Utf16Units(a);
    const std::u16string ub = Utf16Units(b);
    // Malformed UTF-8 maps to U+FFFD and could tie; the bytes keep such names apart and the order total.
    return ua != ub ? ua < ub : a < b;
}

std::vector<std::string> CHotFolderScan::ListCandidates(const std::string& folder) {
    std::vector<std::string> names;
    // The deleter closes the directory on every return path.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return names;
    // "/hot" becomes "/hot/", while "/hot/" is kept as it is.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!IsPrintFileName(name))
            continue;
        // stat follows symbolic links, so a link to a regular file is listed; a file removed
        // between readdir and stat fails stat and is left out.
        struct stat st {};
        if (::stat((prefix + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return Utf16Less(a, b); });
    return names;
}

} // namespace inkora
