/*
 * Finds the project's version note in an ELF file by reading only its headers and note segments
 * through positional reads. Read checks the identification bytes (magic, this machine's byte
 * order, 32- or 64-bit class) and picks the matching header structs. ReadVersion walks the program
 * headers and loads each note segment of at most kMaxNoteSegment bytes. FindVersion scans that
 * segment for a note of owner kNoteOwner and type kNoteType. The first match wins, and every
 * failure gives an empty string.
 */
#include "FileVersion.h"

#include "FileDescriptor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <optional>
#include <vector>

namespace inkora {

namespace {

// Note segments of real files hold a few hundred bytes; a larger one is not read.
constexpr std::uint64_t kMaxNoteSegment = 64 * 1024;

template <typename T> bool ReadRecord(int fd, T& record, std::uint64_t offset) {
    return CFileDescriptor::ReadAt(fd, &record, sizeof record, offset) == sizeof record;
}

// The version text among the notes of one segment, whose entries are aligned to align bytes.
std::optional<std::string> FindVersion(const std::vector<char>& notes, std::uint64_t align) {
    // Rounds n up to the alignment: with align 4, a name size of 7 pads to 8, and one of 8 stays
    // 8.
    const auto padded = [align](std::uint64_t n) { return (n + align - 1) / align * align; };
    // A note's name is stored with its terminating NUL, and n_namesz counts that NUL, so the owner
    // compared is kNoteOwner plus one NUL byte.
    const std::string_view owner(CFileVersion::kNoteOwner, std::strlen(CFileVersion::kNoteOwner) + 1);
    std::uint64_t pos = 0;
    while (notes.size() - pos >= sizeof(Elf64_Nhdr)) { // the note header is alike in both classes
        Elf64_Nhdr header;
        std::memcpy(&header, notes.data() + pos, sizeof header);
        const std::uint64_t name = pos + sizeof header;
        const std::uint64_t desc = name + padded(header.n_namesz);
        // A note whose name or descriptor would reach past the segment ends the search, so no view
        // below ever leaves the buffer.
        if (desc > notes.size() || header.n_descsz > notes.size() - desc)
            return std::nullopt;
        if (header.n_type == CFileVersion::kNoteType &&
            std::string_view(notes.data() + name, header.n_namesz) == owner) {
            const std::string_view text(notes.data() + desc, header.n_descsz);
            // The text ends at its first NUL, which cuts the terminator and anything stored after
            // it.
            return std::string(text.substr(0, text.find('\0')));
        }
        // Clamped to the segment size, so a last note without padding still ends the loop instead
        // of pushing pos past the buffer.
        pos = std::min<std::uint64_t>(notes.size(), desc + padded(header.n_descsz));
    }
    return std::nullopt;
}

template <typename Ehdr, typename Phdr> std::string ReadVersion(int fd) {
    Ehdr file;
    // Headers are read as raw structs, so a program-header size other than this class's struct
    // means the table cannot be walked as an array of Phdr.
    if (!ReadRecord(fd, file, 0) || file.e_phentsize != sizeof(Phdr))
        return {};
    for (unsigned i = 0; i < file.e_phnum; ++i) {
        Phdr segment;
        if (!ReadRecord(fd, segment, file.e_phoff + std::uint64_t{i} * sizeof(Phdr)))
            return {};
        // Only note segments are searched. An oversized one is skipped, not read, and the search
        // goes on with the next segment.
        if (segment.p_type != PT_NOTE || segment.p_filesz > kMaxNoteSegment)
            continue;
        std::vector<char> notes(segment.p_filesz);
        if (CFileDescriptor::ReadAt(fd, notes.data(), notes.size(), segment.p_offset) != notes.size())
            continue;
        // Any alignment other than 8 is treated as 4.
        if (auto version = FindVersion(notes, segment.p_align == 8 ? 8 : 4))
            return *version;
    }
    return {};
}

} // namespace

std::string CFileVersion::Read(const std::string& path) {
    std::error_code ec;
    // is_regular_file reports false when the stat fails, with ec set, so a missing or unreadable
    // path also gives "".
    if (!std::filesystem::is_regular_file(path, ec)) // a FIFO would block the open
        return {};
    const CFileDescriptor fd = CFileDescriptor::OpenForReading(path);
    unsigned char ident[EI_NIDENT];
    if (fd.Get() < 0 || CFileDescriptor::ReadAt(fd.Get(), ident, sizeof ident, 0) != sizeof ident ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return {};
    // The header fields are used as stored, without swapping bytes, so only files in this
    // machine's byte order can be read.
    const unsigned char nativeOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != nativeOrder)
        return {};
    if (ident[EI_CLASS] == ELFCLASS64)
        return ReadVersion<Elf64_Ehdr, Elf64_Phdr>(fd.Get());
    if (ident[EI_CLASS] == ELFCLASS32)
        return ReadVersion<Elf32_Ehdr, Elf32_Phdr>(fd.Get());
    return {};
}

} // namespace inkora
