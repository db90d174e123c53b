/*
 * Works out the control socket path for a program folder. It canonicalises the folder and uses the
 * in-folder name when that fits sun_path. Otherwise it uses a name made from a 64-bit FNV-1a hash
 * of the canonical folder, placed in a runtime folder. The runtime folder is XDG_RUNTIME_DIR when
 * that is absolute; else it is a folder under /tmp named by the effective user id, which must be a
 * directory owned by that user with no group or other permission bits. Every failure comes back as
 * operator text from the language table.
 */
#include "engine/ControlAddress.h"

#include "shell/LanguageText.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace inkora {

namespace {

// FNV-1a: short, stable across builds and machines (std::hash promises neither).
std::uint64_t Hash(const std::string& text) {
    // The 64-bit FNV offset basis and prime.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string CanonicalFolder(const std::string& programFolder) {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(programFolder, ec);
    // When canonicalising fails the path is used as given. Trailing slashes are trimmed, except on
    // "/" itself, so "/opt/ink/" and "/opt/ink" name and hash alike.
    std::string path = ec ? programFolder : canonical.string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The runtime folder for sockets that do not fit into the program folder's path; checked to be the user's
// own folder that nobody else can enter, so no other user can put a socket in our place.
std::optional<std::string> RuntimeFolder(bool create, std::string& error) {
    // XDG_RUNTIME_DIR is taken as given when it is an absolute path; the checks below apply only
    // to the /tmp folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    const uid_t uid = ::geteuid();
    const std::string folder = "/tmp/inkora-" + std::to_string(uid);
    // EEXIST is let through on purpose: the lstat below decides whether the existing entry may be
    // used.
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = CControlAddress::SocketError(folder);
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT && !create)
            return folder; // no instance made it, so none listens there
        error = CControlAddress::SocketError(folder);
        return std::nullopt;
    }
    // lstat does not follow links, so a symbolic link at this name fails the directory test. Any
    // group or other permission bit, even read only, refuses the folder.
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0) {
        error = FormatText(GetLanguageText("JOBS", "FolderNotPrivate",
                                           "%1 is not a folder of this user's that only this user may enter"),
                           {folder});
        return std::nullopt;
    }
    return folder;
}

} // namespace

std::string CControlAddress::SocketError(const std::string& path) {
    return FormatText(GetLanguageText("JOBS", "SocketFailed", "%1 cannot be made: %2"),
                      {path, std::strerror(errno)});
}

bool CControlAddress::Fits(const std::string& path) {
    return path.size() < sizeof(sockaddr_un::sun_path);
}

std::optional<std::string> CControlAddress::Resolve(const std::string& programFolder, bool create,
                                                    std::string& error) {
    const std::string folder = CanonicalFolder(programFolder);
    // Root gets no second slash: "/" gives "/.inkora-control".
    if (std::string inFolder = folder + (folder == "/" ? "" : "/") + kFileName; Fits(inFolder))
        return inFolder;
    const auto runtime = RuntimeFolder(create, error);
    if (!runtime)
        return std::nullopt;
    // "/inkora-control-" is 16 characters and the hash 16 hex digits, 33 bytes with the
    // terminator, inside the 40 of name.
    char name[40];
    std::snprintf(name, sizeof name, "/inkora-control-%016llx",
                  static_cast<unsigned long long>(Hash(folder)));
    std::string path = *runtime + name;
    if (!Fits(path)) {
        error = FormatText(GetLanguageText("JOBS", "PathTooLong", "the path is too long for a socket: %1"),
                           {path});
        return std::nullopt;
    }
    return path;
}

} // namespace inkora
