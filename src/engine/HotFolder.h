#pragma once

#include "engine/FileIdentity.h"
#include "engine/HotFolderWatcher.h"
#include "engine/WriterCheck.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace inkora {

class CPrintJob;
class IHotFolderHost;
class IPrintObserver;

// The hot folder: print files that a RIP drops into one folder are printed in name order and then moved
// to its "Finished" subfolder, or deleted when "DeleteListSource" in section "setting" of Inkora.ini is
// non-zero. The watch is kept between passes, so every file that arrives while the program runs is printed,
// and the first pass prints what was already there.
//
// A file is taken only once its writer has closed it. A file that can never print (not a print file, or
// no raster data) is moved to the "Error" subfolder with NAME.reason.txt beside it saying why; its job
// has ended failed with that reason. A name already in Error is kept: the later file gets the next free
// "NAME (2).prn" and its own reason file. Finished and Error are used only when they are real folders of
// the hot folder, reached through its descriptor: where either is a symbolic link (or not a folder), the
// file stays where it is and is reported once, so whoever may drop files here cannot make the service
// move or write files anywhere else. A file that is never printed again without a change: an empty one
// (traced and skipped), one that printed but could be neither moved nor deleted (reported), one whose job
// the operator held, one whose job failed at the printer in a way that printing it again cannot mend
// (changed while it printed, ended early). A symbolic link or a file the service cannot read is not
// printed and is reported once to the operator (it prints once it can be read). A file whose job cannot
// start (unreadable, library missing, driver refused) stays where it is; its job ends failed (status 8)
// and is tried again after a back-off that doubles from kFirstRetry up to kLastRetry, or as soon as the
// file changes. Only the file that printed is moved or deleted: one renamed over its name meanwhile is
// another file (device and inode) and is printed as a new job.
//
// The files waiting to print can be listed, and a waiting file held (skipped until it is released).
//
// RunPass runs on the monitor thread; Wake, Waiting, Hold and Release may be called from any thread.
class CHotFolder {
public:
    using Clock = std::chrono::steady_clock;

    // folder: the hot folder; iniFile: Inkora.ini; copies: the copies of a new job, asked for each file;
    // now: the clock the back-off runs on (tests step it instead of sleeping).
    CHotFolder(std::string folder, std::string iniFile, std::function<int()> copies, IHotFolderHost& host,
               IPrintObserver* observer, std::function<Clock::time_point()> now = &Clock::now);

    // Waits at most waitMs for a change (less when a retry falls due), then prints every file that is ready.
    // Returns between files as soon as stop is set or a queue job waits (the host's QueueWaiting); the rest
    // stays for the next pass, which does not wait for a change.
    void RunPass(int waitMs, const std::atomic<bool>& stop);
    // Ends a waiting RunPass early (a job was queued, or the controller stops).
    void Wake() { m_watcher.Wake(); }
    // Moves or deletes the printed files whose ends have gone out (the observer's AfterReports). Monitor
    // thread, or once it has ended.
    void DisposePrinted();

    const std::string& Folder() const { return m_folder; }

    struct WaitingFile {
        std::string path;
        bool held = false;
    };
    // The files that will print, in the order they will print, held ones in their place: what the folder
    // holds now, less the file in hand and the files that wait for a change. Any thread.
    std::vector<WaitingFile> Waiting() const;
    // Holds a waiting file, or releases a held one, by its path. False when the file is not waiting (or
    // not held), or is printing by now.
    bool Hold(const std::string& path);
    bool Release(const std::string& path);

    static constexpr std::chrono::milliseconds kFirstRetry{2000};
    static constexpr std::chrono::milliseconds kLastRetry{60000};

private:
    // A file as it was when it was last handled: any change in it makes it new.
    struct Identity {
        long long size = -1;
        long long mtimeNs = 0;
        unsigned long long inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Memory {
        Identity identity;
        std::shared_ptr<CPrintJob> failedJob; // set while a job that could not start waits for its retry
        Clock::time_point retryAt{};
        std::chrono::milliseconds backoff{0};
    };

    // A printed file that waits for its end to go out before it is moved or deleted.
    struct Disposal {
        std::string path;
        std::optional<FileIdentity> printed;
        Identity identity; // as remembered meanwhile
        std::uint64_t serial = 0;
        bool due = false;
    };

    void HandleFile(const std::string& name);
    void AwaitDisposal(const std::string& name, const std::string& path, const Identity& identity,
                       const std::optional<FileIdentity>& printed);
    void PrintFile(const std::string& name, const std::string& path, const Identity& identity);
    // Moves or deletes the file at path if it is still the file that printed; false when it stays.
    bool Dispose(const std::string& name, const std::string& path,
                 const std::optional<FileIdentity>& printed);
    // Moves a file that can never print to Error/ with its reason beside it; false when it stays.
    bool SetAside(const std::string& name, const std::string& path, const std::optional<FileIdentity>& opened,
                  const std::string& reason);
    // Moves the file to the first numbered name free in Error/ (neither it nor its reason file there); that
    // name, or empty with why set.
    static std::string MoveAside(int folderFd, const std::string& name, int errorFd, std::string& why);
    // name for n 1, then "stem (n).ext", shortened where needed to fit a file name.
    static std::string NumberedName(const std::string& name, unsigned n);
    // The hot folder opened as a directory; negative on failure (errno).
    int OpenFolder() const;
    // The subfolder of the open hot folder, created if missing, opened only when it is a real folder (not a
    // link). Negative on failure: a failed creation is reported here, anything else is said in why.
    int Subfolder(int folderFd, const char* name, std::string& why);
    void Remember(const std::string& name, Memory memory);
    void Forget(const std::string& name);
    std::string NameOf(const std::string& path) const;
    void Report(const std::string& text);
    void DueAt(Clock::time_point when);
    static std::optional<Identity> IdentityOf(const std::string& path);

    std::string m_folder; // ends with '/'
    std::string m_iniFile;
    std::function<int()> m_copies;
    IHotFolderHost& m_host;
    IPrintObserver* m_observer;
    CHotFolderWatcher m_watcher;
    std::function<Clock::time_point()> m_now;
    CWriterCheck m_writerCheck;
    // Written by the monitor thread under m_mutex, which therefore reads them without it.
    mutable std::mutex m_mutex;
    std::map<std::string, Memory> m_memory;      // by file name
    std::map<std::string, Identity> m_refused;   // files reported as not printable, as they were then
    std::set<std::string> m_held;                // names the operator holds
    std::string m_inHand;                        // the name whose job is printing
    std::map<std::string, Disposal> m_disposals; // by file name; due is set on any thread
    std::uint64_t m_lastDisposal = 0;
    std::atomic<bool> m_released{false}; // a release wants a pass without waiting for a change
    bool m_scanned = false;
    std::optional<Clock::time_point> m_rescanAt;
};

} // namespace inkora
