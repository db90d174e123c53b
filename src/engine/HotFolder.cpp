#include "engine/HotFolder.h"

#include "engine/HotFolderHost.h"
#include "engine/HotFolderScan.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "shell/FileDescriptor.h"
#include "shell/IniFile.h"
#include "shell/LanguageText.h"
#include "shell/ReplacementFile.h"
#include "shell/Trace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora {

namespace {
constexpr std::chrono::milliseconds kBusyRecheck{250};
constexpr std::string_view kReasonSuffix = ".reason.txt";
// How far the numbers of files set aside under one name go before the file stays where it is.
constexpr unsigned kMaxSetAsideNumber = 100000;

// The file name in the open folder now (a link is itself, not what it leads to); nullopt when there is none.
std::optional<FileIdentity> IdentityIn(int folderFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return FileIdentity::Of(st);
}

// Renames unless the target exists (a file that came there since it was looked at is kept); false with the
// error otherwise. Where the file system cannot promise that, a plain rename after the caller's look.
bool MoveWithoutReplacing(int fromFd, const std::string& from, int toFd, const std::string& to, int& error) {
    if (::renameat2(fromFd, from.c_str(), toFd, to.c_str(), RENAME_NOREPLACE) == 0 ||
        (errno == EINVAL && ::renameat(fromFd, from.c_str(), toFd, to.c_str()) == 0))
        return true;
    error = errno;
    return false;
}

// Why a file that the writer check cannot open is not printed: a symbolic link (dropping one would print
// any file the service's user can read) or a file that user cannot read. Empty when neither (it vanished).
std::string Refusal(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return path + " " + GetLanguageText("HOTFOLDER", "1", "is a symbolic link and is not printed");
    if (::access(path.c_str(), R_OK) != 0 && errno != ENOENT)
        return path + " " + GetLanguageText("HOTFOLDER", "2", "cannot be read and is not printed");
    return {};
}
} // namespace

CHotFolder::CHotFolder(std::string folder, std::string iniFile, std::function<int()> copies,
                       IHotFolderHost& host, IPrintObserver* observer, std::function<Clock::time_point()> now)
    : m_folder(folder.empty() || folder.back() == '/' ? folder : folder + '/'), m_iniFile(std::move(iniFile)),
      m_copies(std::move(copies)), m_host(host), m_observer(observer), m_watcher(m_folder),
      m_now(std::move(now)) {}

void CHotFolder::RunPass(int waitMs, const std::atomic<bool>& stop) {
    DisposePrinted();
    if (m_rescanAt) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_rescanAt - m_now());
        waitMs = int(std::clamp<long long>(left.count(), 0, waitMs));
    }
    // The first pass looks without waiting for a change: files dropped before the start are printed too.
    const bool changed = m_watcher.Wait(m_scanned && !m_released.load() ? waitMs : 0);
    DisposePrinted(); // the wait may have ended for one
    const bool due = m_rescanAt && m_now() >= *m_rescanAt;
    const bool released = m_released.exchange(false);
    if (m_scanned && !changed && !due && !released)
        return;
    m_scanned = true;
    m_rescanAt.reset();

    const std::vector<std::string> names = CHotFolderScan::ListCandidates(m_folder);
    // What is no longer in the folder needs no memory; a file of that name arriving later is new.
    const std::set<std::string> present(names.begin(), names.end());
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_memory, [&](const auto& entry) { return !present.contains(entry.first); });
        std::erase_if(m_refused, [&](const auto& entry) { return !present.contains(entry.first); });
        std::erase_if(m_held, [&](const std::string& name) { return !present.contains(name); });
    }
    if (names.empty())
        return;
    if (m_observer)
        m_observer->OnCurrentFolder(m_folder);
    for (const std::string& name : names) {
        // A stop, or a queue job that waits: queue jobs print before the hot folder's files.
        if (stop.load() || m_host.QueueWaiting()) {
            DueAt(m_now()); // the rest waits for the next pass, which will not wait for a change
            return;
        }
        HandleFile(name);
    }
}

void CHotFolder::HandleFile(const std::string& name) {
    const std::string path = m_folder + name;
    const std::optional<Identity> identity = IdentityOf(path);
    if (!identity)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_held.contains(name))
            return; // its release wakes the next pass
    }
    const auto known = m_memory.find(name);
    if (known != m_memory.end()) {
        Memory& memory = known->second;
        if (memory.identity != *identity) {
            std::lock_guard lock(m_mutex);
            m_memory.erase(known); // changed since: a new file
        } else if (!memory.failedJob || memory.failedJob->Status() == CPrintJob::kHeld) {
            return; // empty, printed but not removable, or held by the operator: only a change brings it back
        } else if (m_now() < memory.retryAt) {
            DueAt(memory.retryAt);
            return;
        }
    }
    switch (m_writerCheck.Check(path)) {
    case CWriterCheck::State::Gone:
        // Not remembered like an empty file: once it can be read (a change of mode is no change of its
        // identity) it prints. Said once per file.
        if (const std::string why = Refusal(path); !why.empty()) {
            const auto refused = m_refused.find(name);
            if (refused == m_refused.end() || refused->second != *identity) {
                {
                    std::lock_guard lock(m_mutex);
                    m_refused[name] = *identity;
                }
                Report(why);
            }
        }
        return;
    case CWriterCheck::State::Busy:
        DueAt(m_now() + kBusyRecheck); // its close normally wakes the watch first
        return;
    case CWriterCheck::State::Empty:
        INKORA_TRACE("%s is empty; skipped until it changes", path.c_str());
        Remember(name, Memory{*identity, nullptr, {}, {}});
        return;
    case CWriterCheck::State::Ready: {
        {
            // A hold from now on comes too late: the file is printing.
            std::lock_guard lock(m_mutex);
            if (m_held.contains(name))
                return;
            m_inHand = name;
        }
        PrintFile(name, path, *identity);
        std::lock_guard lock(m_mutex);
        m_inHand.clear();
        return;
    }
    }
}

void CHotFolder::Remember(const std::string& name, Memory memory) {
    std::lock_guard lock(m_mutex);
    m_memory[name] = std::move(memory);
}

void CHotFolder::Forget(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_memory.erase(name);
}

void CHotFolder::PrintFile(const std::string& name, const std::string& path, const Identity& identity) {
    const auto known = m_memory.find(name);
    const bool retry = known != m_memory.end() && known->second.failedJob;
    std::shared_ptr<CPrintJob> job;
    if (retry) {
        job = known->second.failedJob;
    } else {
        job = std::make_shared<CPrintJob>(path, std::max(1, m_copies()));
        job->SetSource(JobSource::HotFolder);
        m_host.QueueHotFolderJob(job);
    }
    INKORA_TRACE("有一个作业要打印");
    const IHotFolderHost::Printed printed = m_host.PrintHotFolderJob(job, retry);
    switch (printed.result) {
    case IHotFolderHost::Printed::Result::NotStarted: {
        // Not started: the file stays, the job shows the failure and leaves the queue's waiting jobs.
        if (job->Status() != CPrintJob::kHeld) {
            job->End(JobOutcome::Failed,
                     printed.failure != FailureReason::None ? printed.failure : job->Failure());
            if (m_observer)
                m_observer->OnStatusChanged(job, 1);
        }
        const auto backoff =
            retry && known != m_memory.end() ? std::min(known->second.backoff * 2, kLastRetry) : kFirstRetry;
        const Clock::time_point retryAt = m_now() + backoff;
        Remember(name, Memory{identity, job, retryAt, backoff});
        DueAt(retryAt);
        return;
    }
    case IHotFolderHost::Printed::Result::Failed:
        // The same bytes would fail the same way: the file stays until it changes.
        Remember(name, Memory{identity, nullptr, {}, {}});
        return;
    case IHotFolderHost::Printed::Result::Unprintable:
        if (!SetAside(name, path, printed.file, printed.reason))
            Remember(name, Memory{identity, nullptr, {}, {}});
        else
            Forget(name);
        return;
    case IHotFolderHost::Printed::Result::Ended:
        break;
    }
    AwaitDisposal(name, path, identity, printed.file);
    DisposePrinted(); // at once when nothing held the end back
}

void CHotFolder::AwaitDisposal(const std::string& name, const std::string& path, const Identity& identity,
                               const std::optional<FileIdentity>& printed) {
    // The file goes only once its job's end has gone out, which waits until the history has kept it: a
    // kill in between leaves the file here to print again, never a file gone whose job the history does not
    // hold as printed. Meanwhile its name is remembered, so it is not printed again.
    Remember(name, Memory{identity, nullptr, {}, {}});
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(m_mutex);
        serial = ++m_lastDisposal;
        m_disposals[name] = Disposal{path, printed, identity, serial, false};
    }
    auto due = [this, name, serial] {
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_disposals.find(name);
            if (it == m_disposals.end() || it->second.serial != serial)
                return;
            it->second.due = true;
        }
        Wake();
    };
    if (m_observer)
        m_observer->AfterReports(std::move(due));
    else
        due();
}

void CHotFolder::DisposePrinted() {
    std::vector<std::pair<std::string, Disposal>> due;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_disposals.begin(); it != m_disposals.end();) {
            if (!it->second.due) {
                ++it;
                continue;
            }
            due.emplace_back(it->first, std::move(it->second));
            it = m_disposals.erase(it);
        }
    }
    for (const auto& [name, disposal] : due) {
        // A file that took the name meanwhile has a memory of its own.
        if (const auto known = m_memory.find(name); known != m_memory.end() &&
                                                    known->second.identity == disposal.identity &&
                                                    !known->second.failedJob)
            Forget(name);
        if (!Dispose(name, disposal.path, disposal.printed)) {
            // Printed, but it would be found and printed again on every pass: remember it until it changes.
            if (const auto now = IdentityOf(disposal.path))
                Remember(name, Memory{*now, nullptr, {}, {}});
        }
    }
    if (!due.empty() && m_observer)
        m_observer->OnCurrentFolder(m_folder);
}

bool CHotFolder::Dispose(const std::string& name, const std::string& path,
                         const std::optional<FileIdentity>& printed) {
    const CFileDescriptor folder(OpenFolder());
    std::string why = folder.Get() < 0 ? std::strerror(errno) : "";
    // A file renamed over the printed one while it printed is a new job, not the printed file.
    if (folder.Get() >= 0 && printed && IdentityIn(folder.Get(), name) != printed) {
        INKORA_TRACE("%s was replaced while it printed; the new file stays", path.c_str());
        return true;
    }
    if (CIniFile::ReadInt(m_iniFile, "setting", "DeleteListSource", 0) != 0) {
        if (folder.Get() >= 0) {
            if (::unlinkat(folder.Get(), name.c_str(), 0) == 0 || errno == ENOENT)
                return true;
            why = std::strerror(errno); // before the lookup can change errno
        }
        Report(FormatText(
            GetLanguageText("SYSTEM", "HotFolderDelete", "The printed file %1 cannot be deleted: %2"),
            {path, why}));
        return false;
    }
    const CFileDescriptor finished(folder.Get() < 0 ? -1 : Subfolder(folder.Get(), "Finished", why));
    if (finished.Get() >= 0) {
        // renameat replaces a file of the same name in Finished in one step.
        if (::renameat(folder.Get(), name.c_str(), finished.Get(), name.c_str()) == 0)
            return true;
        why = std::strerror(errno);
    }
    if (!why.empty()) // empty: a folder that could not be made, reported already
        Report(FormatText(
            GetLanguageText("SYSTEM", "HotFolderMove", "The printed file %1 cannot be moved to %2: %3"),
            {path, m_folder + "Finished", why}));
    return false;
}

bool CHotFolder::SetAside(const std::string& name, const std::string& path,
                          const std::optional<FileIdentity>& opened, const std::string& reason) {
    const CFileDescriptor folder(OpenFolder());
    std::string why = folder.Get() < 0 ? std::strerror(errno) : "";
    // A file renamed over the one that failed is a new file: it gets its own try.
    if (folder.Get() >= 0 && opened && IdentityIn(folder.Get(), name) != opened)
        return true;
    const std::string errorPath = m_folder + "Error";
    const CFileDescriptor error(folder.Get() < 0 ? -1 : Subfolder(folder.Get(), "Error", why));
    const std::string target = error.Get() >= 0 ? MoveAside(folder.Get(), name, error.Get(), why) : "";
    if (target.empty()) {
        if (!why.empty())
            Report(
                FormatText(GetLanguageText("SERVICE", "ErrorMove",
                                           "The file %1, which cannot be printed, cannot be moved to %2: %3"),
                           {path, errorPath, why}));
        return false;
    }
    const std::string shown = "Error/" + target; // as the operator finds it
    INKORA_TRACE("%s cannot be printed (%s); moved to %s/%s", path.c_str(), reason.c_str(), errorPath.c_str(),
                 target.c_str());
    // Written where the file went, through the same descriptor: a link put in place of Error meanwhile
    // cannot send it elsewhere.
    CReplacementFile file;
    const std::string reasonName = target + std::string(kReasonSuffix);
    const std::string text = reason + '\n';
    if (!file.OpenIn(error.Get(), reasonName) || !file.Write(text.data(), text.size()) || !file.Commit()) {
        Report(FormatText(
            GetLanguageText("SERVICE", "SetAsideNoReason", "%1 cannot be printed (%2); moved to %3"),
            {path, reason, shown}));
        Report(FormatText(GetLanguageText("SERVICE", "ReasonWrite", "%1 cannot be written: %2"),
                          {errorPath + '/' + reasonName, file.Error()}));
        return true;
    }
    Report(FormatText(
        GetLanguageText("SERVICE", "SetAside", "%1 cannot be printed (%2); moved to %3, the reason is in %4"),
        {path, reason, shown, "Error/" + reasonName}));
    return true;
}

std::string CHotFolder::MoveAside(int folderFd, const std::string& name, int errorFd, std::string& why) {
    // Taken: there is an entry of that name (a reason file's name too long to exist is free).
    const auto taken = [errorFd](const std::string& candidate, int& error) {
        struct stat st {};
        if (::fstatat(errorFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
        error = errno == ENOENT || errno == ENAMETOOLONG ? 0 : errno;
        return false;
    };
    int error = EEXIST;
    for (unsigned n = 1; n <= kMaxSetAsideNumber && error == EEXIST; ++n) {
        const std::string candidate = NumberedName(name, n);
        error = 0;
        if (taken(candidate, error) || (error == 0 && taken(candidate + std::string(kReasonSuffix), error)))
            error = EEXIST;
        else if (error == 0 && MoveWithoutReplacing(folderFd, name, errorFd, candidate, error))
            return candidate;
    }
    why = std::strerror(error);
    return {};
}

std::string CHotFolder::NumberedName(const std::string& name, unsigned n) {
    if (n <= 1)
        return name;
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string stem = name.substr(0, name.size() - extension.size());
    const std::string number = " (" + std::to_string(n) + ")";
    // As long as a file name may be, and with room for its reason file when the original name had that.
    const std::size_t limit =
        name.size() + kReasonSuffix.size() <= NAME_MAX ? NAME_MAX - kReasonSuffix.size() : NAME_MAX;
    const std::size_t room = limit - std::min(limit, extension.size() + number.size());
    if (stem.size() > room) {
        std::size_t keep = room;
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
            --keep; // not inside a UTF-8 sequence
        stem.resize(keep);
    }
    return stem + number + extension;
}

int CHotFolder::OpenFolder() const {
    // The hot folder's own path is the station's setting and may lead through links; below it, nothing does.
    return ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int CHotFolder::Subfolder(int folderFd, const char* name, std::string& why) {
    if (::mkdirat(folderFd, name, 0777) != 0 && errno != EEXIST) {
        const std::string reason = std::strerror(errno);
        Report(FormatText(GetLanguageText("SYSTEM", "HotFolderCreate", "The folder %1 cannot be created: %2"),
                          {m_folder + name, reason}));
        return -1;
    }
    // Only a real folder of the hot folder: whoever may drop files here must not steer the service's
    // moves and writes to any other place through a link.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        why = ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
                  ? GetLanguageText("HOTFOLDER", "SubfolderLink", "it is a symbolic link, not a folder")
                  : std::strerror(error);
    }
    return fd;
}

std::string CHotFolder::NameOf(const std::string& path) const {
    if (path.size() <= m_folder.size() || path.compare(0, m_folder.size(), m_folder) != 0 ||
        path.find('/', m_folder.size()) != std::string::npos)
        return {};
    return path.substr(m_folder.size());
}

std::vector<CHotFolder::WaitingFile> CHotFolder::Waiting() const {
    const std::vector<std::string> names = CHotFolderScan::ListCandidates(m_folder);
    std::vector<WaitingFile> waiting;
    std::lock_guard lock(m_mutex);
    for (const std::string& name : names) {
        if (name == m_inHand || m_refused.contains(name))
            continue;
        // A remembered file waits for a change (or, after a failed start, is a job of its own): it is
        // listed again once it has changed.
        if (const auto known = m_memory.find(name);
            known != m_memory.end() && IdentityOf(m_folder + name) == known->second.identity)
            continue;
        waiting.push_back({m_folder + name, m_held.contains(name)});
    }
    return waiting;
}

bool CHotFolder::Hold(const std::string& path) {
    const std::string name = NameOf(path);
    std::lock_guard lock(m_mutex);
    if (name.empty() || name == m_inHand || ::access(path.c_str(), F_OK) != 0)
        return false;
    return m_held.insert(name).second;
}

bool CHotFolder::Release(const std::string& path) {
    {
        std::lock_guard lock(m_mutex);
        if (m_held.erase(NameOf(path)) == 0)
            return false;
    }
    m_released.store(true);
    Wake();
    return true;
}

void CHotFolder::Report(const std::string& text) {
    INKORA_TRACE("%s", text.c_str());
    // Nobody may be at the station: the report must not wait for a click.
    if (m_observer)
        m_observer->OnOperatorNotice(text);
}

void CHotFolder::DueAt(Clock::time_point when) {
    if (!m_rescanAt || when < *m_rescanAt)
        m_rescanAt = when;
}

std::optional<CHotFolder::Identity> CHotFolder::IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Identity{st.st_size, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                    (unsigned long long)st.st_ino};
}

} // namespace inkora
