#include "engine/HotFolder.h"

#include "engine/HotFolderHost.h"
#include "engine/HotFolderScan.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "shell/IniFile.h"
#include "shell/LanguageText.h"
#include "shell/ReplacementFile.h"
#include "shell/Trace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora {

namespace {
constexpr std::chrono::milliseconds kBusyRecheck{250};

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
    if (m_rescanAt) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_rescanAt - m_now());
        waitMs = int(std::clamp<long long>(left.count(), 0, waitMs));
    }
    // The first pass looks without waiting for a change: files dropped before the start are printed too.
    const bool changed = m_watcher.Wait(m_scanned && !m_released.load() ? waitMs : 0);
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
        if (stop.load()) {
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
    Forget(name);
    if (!Dispose(name, path, printed.file)) {
        // Printed, but it would be found and printed again on every pass: remember it until it changes.
        if (const auto now = IdentityOf(path))
            Remember(name, Memory{*now, nullptr, {}, {}});
    }
    if (m_observer)
        m_observer->OnCurrentFolder(m_folder);
}

bool CHotFolder::Dispose(const std::string& name, const std::string& path,
                         const std::optional<FileIdentity>& printed) {
    // A file renamed over the printed one while it printed is a new job, not the printed file.
    if (printed && FileIdentity::OfPath(path) != printed) {
        INKORA_TRACE("%s was replaced while it printed; the new file stays", path.c_str());
        return true;
    }
    if (CIniFile::ReadInt(m_iniFile, "setting", "DeleteListSource", 0) != 0) {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
            return true;
        const std::string reason = std::strerror(errno); // before the lookup can change errno
        Report(FormatText(
            GetLanguageText("SYSTEM", "HotFolderDelete", "The printed file %1 cannot be deleted: %2"),
            {path, reason}));
        return false;
    }
    const std::string finished = Subfolder("Finished");
    if (finished.empty())
        return false;
    // rename replaces a file of the same name in Finished in one step.
    if (::rename(path.c_str(), (finished + '/' + name).c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        Report(FormatText(
            GetLanguageText("SYSTEM", "HotFolderMove", "The printed file %1 cannot be moved to %2: %3"),
            {path, finished, reason}));
        return false;
    }
    return true;
}

bool CHotFolder::SetAside(const std::string& name, const std::string& path,
                          const std::optional<FileIdentity>& opened, const std::string& reason) {
    // A file renamed over the one that failed is a new file: it gets its own try.
    if (opened && FileIdentity::OfPath(path) != opened)
        return true;
    const std::string error = Subfolder("Error");
    if (error.empty())
        return false;
    const std::string target = error + '/' + name;
    if (::rename(path.c_str(), target.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        Report(FormatText(GetLanguageText("SERVICE", "ErrorMove",
                                          "The file %1, which cannot be printed, cannot be moved to %2: %3"),
                          {path, error, why}));
        return false;
    }
    const std::string shown = target.substr(m_folder.size()); // Error/NAME, as the operator finds it
    CReplacementFile file;
    const std::string text = reason + '\n';
    if (!file.Open(target + ".reason.txt") || !file.Write(text.data(), text.size()) || !file.Commit()) {
        Report(FormatText(
            GetLanguageText("SERVICE", "SetAsideNoReason", "%1 cannot be printed (%2); moved to %3"),
            {path, reason, shown}));
        Report(FormatText(GetLanguageText("SERVICE", "ReasonWrite", "%1 cannot be written: %2"),
                          {target + ".reason.txt", file.Error()}));
        return true;
    }
    Report(FormatText(
        GetLanguageText("SERVICE", "SetAside", "%1 cannot be printed (%2); moved to %3, the reason is in %4"),
        {path, reason, shown, shown + ".reason.txt"}));
    return true;
}

std::string CHotFolder::Subfolder(const char* name) {
    const std::string folder = m_folder + name;
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        const std::string reason = std::strerror(errno);
        Report(FormatText(GetLanguageText("SYSTEM", "HotFolderCreate", "The folder %1 cannot be created: %2"),
                          {folder, reason}));
        return {};
    }
    return folder;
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
