#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace inkora {

// Which file a path led to when it was opened: its device and inode. A file renamed over the path, or a
// path removed and created again, is another file, so whoever printed a file disposes of that file only.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;

    static FileIdentity Of(const struct stat& st) {
        return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    }
    // The file at path now (symbolic links followed, as an open does); nullopt when there is none.
    static std::optional<FileIdentity> OfPath(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return std::nullopt;
        return Of(st);
    }
};

} // namespace inkora
