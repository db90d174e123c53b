#pragma once

#include <cstdint>
#include <string>

namespace inkora {

// An open file descriptor, closed with the object (a negative one is none), and the positional read that
// every reader of print files needs: retrying interrupted and short reads until the bytes asked for, the
// end of the file or an error.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor();
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    // path opened for reading, not inherited by child processes; Get() < 0 when that fails (errno says why).
    static CFileDescriptor OpenForReading(const std::string& path);

    int Get() const { return m_fd; }

    // Reads up to size bytes of fd at offset into to; the bytes read, fewer only at the end of the file or
    // on an error, whose errno goes to *error (0 otherwise) when error is given.
    static std::uint64_t ReadAt(int fd, void* to, std::uint64_t size, std::uint64_t offset,
                                int* error = nullptr);

private:
    int m_fd;
};

} // namespace inkora
