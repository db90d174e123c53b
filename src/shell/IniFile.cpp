/*
 * Implements profile-style reads and writes over CIniDocument, with a process-wide cache of parsed
 * files. DocumentCache keys parsed documents by path and trusts one while a fresh stat shows the
 * same device, inode, size, modification time and change time. An entry read within kRacyWindowNs
 * of the file's last change also keeps the file's bytes, and the file is read again and compared
 * on every lookup until the entry has aged. Reads go through Cache().Get and then
 * CIniDocument::Find. Writes first check whether the cached document already stores everything;
 * otherwise, under WriteMutex, they edit a copy, drop the cache entry and replace the file through
 * CReplacementFile.
 */
#include "IniFile.h"

#include "IniDocument.h"
#include "ReplacementFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace inkora {

namespace {

struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileStamp& o) const {
        // Any differing field counts as a different file, so a replacement by rename shows through
        // the inode even if the size and times repeat.
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    // Directories, FIFOs and other non-regular files are treated as missing.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool ReadAll(const std::string& path, std::string& out) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return false;
    char buf[8192];
    std::size_t n = 0;
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        out.append(buf, n);
    // A read error, as opposed to the end of the file, makes the whole read fail.
    return !std::ferror(f.get());
}

// A file whose modification time lies within this much of the moment it was read may still change without
// its size or times changing (file times advance in clock ticks), so such an entry is checked against the
// file's bytes until it has aged.
constexpr std::int64_t kRacyWindowNs = 50'000'000;

std::int64_t Nanoseconds(const timespec& t) {
    // Example: 2 s and 5 ns give 2000000005 ns.
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t NowNs() {
    // The realtime clock, because file times are compared against it.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

// Parsed files by path, valid while the file's stamp is unchanged. Guarded by the mutex.
class DocumentCache {
public:
    std::shared_ptr<const CIniDocument> Get(const std::string& path) {
        const auto stamp = StampOf(path);
        if (!stamp)
            return nullptr;
        std::shared_ptr<const Entry> cached;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_entries.find(path);
            // An entry whose stamp differs from the fresh stat is ignored here and replaced below.
            if (it != m_entries.end() && it->second->stamp == *stamp)
                cached = it->second;
        }
        // A settled entry costs only the stat above; a racy one falls through and reads the file
        // again.
        if (cached && !cached->racy)
            return cached->doc;
        // The time is taken before the read, so the racy test can only err toward checking again.
        const std::int64_t readAt = NowNs();
        std::string bytes;
        if (!ReadAll(path, bytes))
            return nullptr;
        // A stamp that differs after the read means the bytes may belong to neither stamp. They
        // are parsed and returned but not cached, so the next call reads the file again.
        if (StampOf(path) != stamp) // changed while it was read: use it, keep nothing
            return std::make_shared<const CIniDocument>(CIniDocument::Parse(bytes));
        auto entry = std::make_shared<Entry>();
        entry->stamp = *stamp;
        // Unchanged racy bytes reuse the same document object, so callers that compare pointers
        // see no change.
        entry->doc = (cached && cached->bytes == bytes)
                         ? cached->doc
                         : std::make_shared<const CIniDocument>(CIniDocument::Parse(bytes));
        // Example: with the file last changed at 10.00 s, a read at 10.03 s is 30 ms after it,
        // below 50 ms, so the entry is racy. A read at 10.06 s settles it, and its bytes are not
        // kept.
        entry->racy = readAt - std::max(Nanoseconds(stamp->mtime), Nanoseconds(stamp->ctime)) < kRacyWindowNs;
        if (entry->racy)
            entry->bytes = std::move(bytes);
        std::lock_guard lock(m_mutex);
        // Overwrites any older entry for the path; of two threads storing here, the last one wins.
        m_entries[path] = entry;
        return entry->doc;
    }

    void Forget(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_entries.erase(path);
    }

private:
    struct Entry {
        FileStamp stamp;
        std::shared_ptr<const CIniDocument> doc;
        bool racy = false;
        std::string bytes; // kept while racy
    };
    std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<const Entry>> m_entries;
};

DocumentCache& Cache() {
    static DocumentCache cache;
    return cache;
}

std::mutex& WriteMutex() {
    static std::mutex m;
    return m;
}

bool WriteAtomically(const std::string& path, const std::string& bytes) {
    CReplacementFile file;
    return file.Open(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

} // namespace

int CIniFile::ParseLeadingInt(std::string_view text) {
    std::size_t i = 0;
    // Digits accumulate in uint32 and wrap: "-5" gives 0u - 5 = 4294967291, which converts back to
    // -5, and "4294967296" wraps to 0. Reading stops at the first non-digit, so "12ab" gives 12
    // and "x" gives 0.
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

int CIniFile::ReadInt(const std::string& path, std::string_view section, std::string_view key, int def) {
    return ReadInt(Current(path).get(), section, key, def);
}

std::string CIniFile::ReadString(const std::string& path, std::string_view section, std::string_view key,
                                 std::string_view def) {
    return ReadString(Current(path).get(), section, key, def);
}

std::shared_ptr<const CIniDocument> CIniFile::Current(const std::string& path) {
    return Cache().Get(path);
}

int CIniFile::ReadInt(const CIniDocument* doc, std::string_view section, std::string_view key, int def) {
    const std::string value = ReadString(doc, section, key);
    // An empty value gives def, as a missing one does; "0" gives 0.
    return value.empty() ? def : ParseLeadingInt(value);
}

std::string CIniFile::ReadString(const CIniDocument* doc, std::string_view section, std::string_view key,
                                 std::string_view def) {
    std::optional<std::string> value = doc ? doc->Find(section, key) : std::nullopt;
    // Defaults are cut to kMaxValueUnits just as stored values are.
    return CTextEncoding::TruncateUtf16Units(value ? *value : std::string(def), kMaxValueUnits);
}

bool CIniFile::WriteString(const std::string& path, std::string_view section, std::string_view key,
                           std::string_view value) {
    return WriteStrings(path, section, {{key, value}});
}

bool CIniFile::WriteStrings(const std::string& path, std::string_view section,
                            std::initializer_list<KeyValue> values,
                            std::initializer_list<std::string_view> removing) {
    // True when every value already reads back as given and none of the keys to remove exists.
    const auto storesAll = [&](const CIniDocument& doc) {
        return std::all_of(values.begin(), values.end(),
                           [&](const KeyValue& kv) { return doc.Stores(section, kv.first, kv.second); }) &&
               std::none_of(removing.begin(), removing.end(),
                            [&](std::string_view key) { return doc.Find(section, key).has_value(); });
    };
    // Writers that repeat the stored value (the job processor does so before every raster line) cost a
    // stat, not a rewrite.
    if (const auto current = Cache().Get(path); current && storesAll(*current))
        return true;
    // The lock orders writers in this process. The document is fetched again under it, so each
    // write starts from the file the previous write left.
    std::lock_guard lock(WriteMutex());
    CIniDocument doc;
    // A missing file starts as an empty document. An existing file that cannot be read fails the
    // write, so it is not replaced by a file holding only the new keys.
    if (StampOf(path)) {
        const auto current = Cache().Get(path);
        if (!current)
            return false;
        doc = *current;
    }
    bool changed = false;
    for (const auto& [key, value] : values)
        changed = doc.Set(section, key, value) || changed;
    for (const std::string_view key : removing)
        changed = doc.Remove(section, key) || changed;
    // When nothing changed, the file is left as it is and the write counts as done.
    if (!changed)
        return true;
    // The next Get parses the file again instead of returning the document read before this write.
    Cache().Forget(path);
    return WriteAtomically(path, doc.Serialize());
}

bool CIniFile::WriteInt(const std::string& path, std::string_view section, std::string_view key, int value) {
    char text[16];
    // Sixteen bytes hold any int in decimal: -2147483648 is 11 characters, plus the NUL.
    std::snprintf(text, sizeof text, "%d", value);
    return WriteString(path, section, key, text);
}

} // namespace inkora
