#include "shell/InstanceLock.h"

#include "shell/LanguageText.h"
#include "shell/Trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace inkora {

CInstanceLock::CInstanceLock(const std::string& programFolder) {
    m_path = programFolder;
    if (!m_path.empty() && m_path.back() != '/')
        m_path += '/';
    m_path += "inkora.lock";
}

CInstanceLock::~CInstanceLock() {
    Release();
}

bool CInstanceLock::TryAcquire() {
    if (m_held)
        return true;
    m_error.clear();
    if (m_fd < 0) {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_error = FormatText(GetLanguageText("SYSTEM", "OpenFailed", "%1 cannot be opened: %2"),
                                 {m_path, std::strerror(errno)});
            return false;
        }
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            m_error = FormatText(GetLanguageText("SYSTEM", "LockFailed", "%1 cannot be locked: %2"),
                                 {m_path, std::strerror(errno)});
        return false;
    }
    // Only the holder writes the file, so readers never see a half-written pid of a live holder.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The lock itself excludes others; a pid that cannot be recorded only makes a rival's message vaguer.
    if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, pid.data(), pid.size(), 0) != ssize_t(pid.size()))
        INKORA_TRACE("cannot record the pid in %s: %s", m_path.c_str(), std::strerror(errno));
    m_held = true;
    return true;
}

void CInstanceLock::Release() {
    // Closing drops the lock; a pid left in the file means nothing once nobody holds the lock.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_held = false;
}

pid_t CInstanceLock::HolderPid() const {
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    ::close(fd);
    if (n <= 0)
        return 0;
    return pid_t(std::strtol(buffer, nullptr, 10));
}

pid_t CInstanceLock::CurrentHolder() const {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0)
        return 0;
    // The kernel names the locked file as major:minor:inode of its device, in hex and decimal.
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 8282 fe:00:10953392 0 EOF"; a process waiting for the lock has "->"
        // before FLOCK and holds nothing.
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string field; fields.size() < 6 && in >> field;)
            fields.push_back(field);
        if (fields.size() == 6 && fields[1] == "FLOCK" && fields[5] == file)
            return pid_t(std::strtol(fields[4].c_str(), nullptr, 10));
    }
    return 0;
}

std::string CInstanceLock::Explanation() const {
    if (!m_error.empty())
        return m_error;
    if (const pid_t pid = HolderPid(); pid > 0)
        return FormatText(GetLanguageText("SYSTEM", "FolderInUse",
                                          "the program folder is in use by another Inkora instance (process "
                                          "%1); lock file %2"),
                          {std::to_string(pid), m_path});
    return FormatText(
        GetLanguageText("SYSTEM", "FolderInUseUnknown",
                        "the program folder is in use by another Inkora instance; lock file %1"),
        {m_path});
}

} // namespace inkora
