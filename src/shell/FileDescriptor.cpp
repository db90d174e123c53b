/*
 * Owns one descriptor and closes it with the object. Reads a byte range by position with pread, so
 * the descriptor's own file offset is never moved.
 */
#include "shell/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace inkora {

CFileDescriptor::~CFileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

CFileDescriptor CFileDescriptor::OpenForReading(const std::string& path) {
    return CFileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

std::uint64_t CFileDescriptor::ReadAt(int fd, void* to, std::uint64_t size, std::uint64_t offset,
                                      int* error) {
    auto* bytes = static_cast<unsigned char*>(to);
    std::uint64_t done = 0;
    int failure = 0;
    // Each pass asks for what is still missing at offset + done. A zero return (end of file), or
    // an error other than EINTR, stops the loop with the count read so far.
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failure = errno;
        if (n <= 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    if (error)
        *error = failure;
    return done;
}

} // namespace inkora
