#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace inkora {

// A new content for `target` that replaces it in one step. It is written under a hidden temporary name in
// the target's folder (the rename stays on one file system, and file lists skip the name), flushed to disk
// by Commit and renamed over the target, so a reader sees the old file or the whole new one, and a crash
// leaves the target as it was. The new file keeps an existing target's permissions. A file that is not
// committed is removed. The temporary name is shortened where needed, so any target name that the file
// system takes can be written. One thread at a time.
class CReplacementFile {
public:
    CReplacementFile() = default;
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    // Each returns false with the reason in Error(); a failure discards the temporary file.
    bool Open(const std::string& target);
    // The target is name in the open folder folderFd, which the caller keeps open until Commit or Discard:
    // the file lands in that folder even if its path is renamed or replaced meanwhile.
    bool OpenIn(int folderFd, const std::string& name);
    bool Write(const void* data, std::size_t size);                         // at the end
    bool WriteAt(const void* data, std::size_t size, std::uint64_t offset); // anywhere
    bool Commit();
    void Discard();

    const std::string& Error() const { return m_error; }

    // Removes the temporary files that processes killed before their Commit left in folder: only names of
    // this class's own pattern (".<name>.<pid>.<n>.tmp") whose process no longer runs. Returns how many.
    // Call it only while holding the lock that keeps other writers of the folder from starting.
    static int RemoveStale(const std::string& folder);

private:
    // Creates the temporary file for target (relative to folderFd), named after fileName in tempFolder.
    bool Create(int folderFd, std::string target, const std::string& tempFolder, const std::string& fileName);
    bool Fail(const std::string& what);

    int m_fd = -1;
    int m_folderFd = -1;    // AT_FDCWD when the names are paths
    std::string m_target;   // relative to m_folderFd
    std::string m_tempPath; // relative to m_folderFd
    std::uint64_t m_end = 0;
    std::string m_error;
};

} // namespace inkora
