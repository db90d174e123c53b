#include "shell/ReplacementFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora {

namespace {

constexpr std::string_view kSuffix = ".tmp";

// The hidden temporary name ".<name>.<pid>.<n>.tmp" of fileName, with <name> cut short (at a character
// boundary) where the whole would be longer than a file name may be: a target whose own name fits must
// not fail for the length of its temporary one.
std::string TempName(const std::string& fileName, long pid, unsigned counter) {
    const std::string tail = "." + std::to_string(pid) + "." + std::to_string(counter) + std::string(kSuffix);
    std::size_t keep = std::min(fileName.size(), std::size_t(NAME_MAX) - 1 - tail.size());
    while (keep > 1 && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80)
        --keep; // not inside a UTF-8 sequence
    return "." + fileName.substr(0, keep) + tail;
}

// The number that text spells in decimal digits only; nullopt for anything else.
std::optional<long> Digits(std::string_view text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stol(std::string(text));
}

// The process id in a name of the temporary pattern, nullopt for any other name.
std::optional<long> TempOwner(std::string_view name) {
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(kSuffix))
        return std::nullopt;
    name.remove_suffix(kSuffix.size());
    const auto counterDot = name.rfind('.');
    if (counterDot == std::string_view::npos || !Digits(name.substr(counterDot + 1)))
        return std::nullopt;
    name = name.substr(0, counterDot);
    const auto pidDot = name.rfind('.');
    if (pidDot == std::string_view::npos || pidDot < 2) // at least one character of the file's name
        return std::nullopt;
    return Digits(name.substr(pidDot + 1));
}

} // namespace

CReplacementFile::~CReplacementFile() {
    Discard();
}

bool CReplacementFile::Open(const std::string& target) {
    const std::filesystem::path path(target);
    const std::string folder = path.parent_path().string();
    return Create(AT_FDCWD, target, folder.empty() ? folder : folder + '/', path.filename().string());
}

bool CReplacementFile::OpenIn(int folderFd, const std::string& name) {
    return Create(folderFd, name, {}, name);
}

bool CReplacementFile::Create(int folderFd, std::string target, const std::string& tempFolder,
                              const std::string& fileName) {
    Discard();
    m_error.clear();
    m_folderFd = folderFd;
    m_target = std::move(target);
    m_end = 0;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempPath = tempFolder + TempName(fileName, ::getpid(), counter++);
        m_fd = ::openat(m_folderFd, m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const std::string tried = m_tempPath;
        m_tempPath.clear();
        return Fail("cannot create " + tried);
    }
    struct stat st {};
    if (::fstatat(m_folderFd, m_target.c_str(), &st, 0) == 0 && ::fchmod(m_fd, st.st_mode & 07777) != 0)
        return Fail("cannot write " + m_tempPath);
    return true;
}

bool CReplacementFile::Write(const void* data, std::size_t size) {
    return WriteAt(data, size, m_end);
}

bool CReplacementFile::WriteAt(const void* data, std::size_t size, std::uint64_t offset) {
    if (m_fd < 0)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(m_fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail("cannot write " + m_tempPath);
        done += static_cast<std::size_t>(n);
    }
    if (offset + size > m_end)
        m_end = offset + size;
    return true;
}

bool CReplacementFile::Commit() {
    if (m_fd < 0)
        return false;
    const bool flushed = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!flushed || !closed)
        return Fail("cannot write " + m_tempPath);
    if (::renameat(m_folderFd, m_tempPath.c_str(), m_folderFd, m_target.c_str()) != 0)
        return Fail("cannot replace " + m_target);
    m_tempPath.clear();
    return true;
}

void CReplacementFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlinkat(m_folderFd, m_tempPath.c_str(), 0);
        m_tempPath.clear();
    }
}

int CReplacementFile::RemoveStale(const std::string& folder) {
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::optional<long> owner = TempOwner(name);
        if (!owner || *owner <= 0 || *owner == ::getpid())
            continue;
        // ESRCH: no such process. A process of another user (EPERM) still runs and may still commit.
        if (::kill(pid_t(*owner), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code removeError;
        if (it->is_regular_file(removeError) && std::filesystem::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}

bool CReplacementFile::Fail(const std::string& what) {
    m_error = what + ": " + std::strerror(errno);
    Discard();
    return false;
}

} // namespace inkora
