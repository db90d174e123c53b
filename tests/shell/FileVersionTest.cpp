/*
 * Tests CFileVersion::Read, which takes the version text from a note of owner "Inkora" and type 1
 * in an ELF file's note segment, and returns "" otherwise. The helpers build minimal 64-bit
 * little-endian ELF images in memory: Note packs one note and ElfWithNotes wraps notes in a single
 * PT_NOTE segment. The parameterized suite feeds foreign, empty or damaged images that must all
 * show no version.
 */
#include "shell/FileVersion.h"

#include "support/TempDir.h"

#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>
#include <string>

namespace inkora {
namespace {

std::string Padded(std::string bytes) {
    // Rounds up to a multiple of 4, the note alignment: 5 bytes become 8.
    bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
    return bytes;
}

// One note: owner (with its terminator), type, text.
std::string Note(const std::string& owner, std::uint32_t type, const std::string& text,
                 std::uint32_t textSize = ~0u) {
    // The owner and text sizes both count the terminating NUL. A textSize other than ~0u overrides
    // the text size to describe bytes that are not there.
    const Elf64_Nhdr header{static_cast<std::uint32_t>(owner.size() + 1),
                            textSize == ~0u ? static_cast<std::uint32_t>(text.size() + 1) : textSize, type};
    // The header comes first, then the owner and the text, each padded to 4 bytes.
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) +
           Padded(owner + std::string(1, '\0')) + Padded(text + std::string(1, '\0'));
}

// A 64-bit ELF file of this machine whose only segment is a note segment holding notes.
std::string ElfWithNotes(const std::string& notes) {
    Elf64_Ehdr file{};
    std::memcpy(file.e_ident, ELFMAG, SELFMAG);
    file.e_ident[EI_CLASS] = ELFCLASS64;
    file.e_ident[EI_DATA] = ELFDATA2LSB;
    file.e_ident[EI_VERSION] = EV_CURRENT;
    file.e_type = ET_DYN;
    // The program header table follows the file header directly, and the notes follow that single
    // program header.
    file.e_phoff = sizeof file;
    file.e_phentsize = sizeof(Elf64_Phdr);
    file.e_phnum = 1;
    Elf64_Phdr segment{};
    segment.p_type = PT_NOTE;
    segment.p_offset = sizeof file + sizeof segment;
    segment.p_filesz = notes.size();
    // An alignment of 4 matches the padding that Note applies.
    segment.p_align = 4;
    return std::string(reinterpret_cast<const char*>(&file), sizeof file) +
           std::string(reinterpret_cast<const char*>(&segment), sizeof segment) + notes;
}

TEST(FileVersionTest, TheBuildsOwnBinaryCarriesItsVersion) {
    // The test binary itself must carry a note matching the build's INKORA_EXPECTED_VERSION macro.
    EXPECT_EQ(CFileVersion::Read("/proc/self/exe"), INKORA_EXPECTED_VERSION);
}

TEST(FileVersionTest, FindsTheRecordAmongOtherNotes) {
    test::TempDir dir;
    // The GNU note and the Inkora note of type 2 must be skipped; only owner "Inkora" with type 1
    // counts.
    test::WriteFile(dir / "lib.so", ElfWithNotes(Note("GNU", 3, "build-id") + Note("Inkora", 2, "other") +
                                                 Note("Inkora", 1, "2.3.4.5")));
    EXPECT_EQ(CFileVersion::Read(dir / "lib.so"), "2.3.4.5");
}

struct Unversioned {
    const char* name;
    std::string bytes;
};

class FileVersionUnversionedTest : public ::testing::TestWithParam<Unversioned> {};

TEST_P(FileVersionUnversionedTest, ShowsNoVersion) {
    test::TempDir dir;
    test::WriteFile(dir / "file", GetParam().bytes);
    EXPECT_EQ(CFileVersion::Read(dir / "file"), "");
}

std::string BigEndian(std::string elf) {
    elf[EI_DATA] = ELFDATA2MSB;
    return elf;
}

std::string Truncated(std::string elf, std::size_t size) {
    elf.resize(size);
    return elf;
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileVersionUnversionedTest,
    ::testing::Values(Unversioned{"Empty", ""}, Unversioned{"Text", "not a library\n"},
                      Unversioned{"OtherOwner", ElfWithNotes(Note("Inkorb", 1, "1.0"))},
                      Unversioned{"OwnerPrefix", ElfWithNotes(Note("Inko", 1, "1.0"))},
                      Unversioned{"NoNotes", ElfWithNotes("")},
                      Unversioned{"TextRunsPastTheSegment", ElfWithNotes(Note("Inkora", 1, "1.0", 4096))},
                      Unversioned{"ForeignByteOrder", BigEndian(ElfWithNotes(Note("Inkora", 1, "1.0")))},
                      Unversioned{"CutInTheNotes", Truncated(ElfWithNotes(Note("Inkora", 1, "1.0")),
                                                             sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr) + 8)},
                      Unversioned{"CutInTheHeader", Truncated(ElfWithNotes(Note("Inkora", 1, "1.0")), 20)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileVersionTest, MissingFilesAndFoldersShowNoVersion) {
    test::TempDir dir;
    EXPECT_EQ(CFileVersion::Read(dir / "missing.so"), "");
    // A folder is not read as a file with a version.
    EXPECT_EQ(CFileVersion::Read(dir.Path()), "");
}

} // namespace
} // namespace inkora
