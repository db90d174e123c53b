#pragma once

#include <string>

namespace inkora {

// The version record that the build puts into every binary and library of the project: an ELF note of
// owner "Inkora" and type kNoteType whose text is the version. Read straight from the file, so a library is
// never loaded (and none of its code runs) to learn its version. Stateless; any thread.
class CFileVersion {
public:
    static constexpr const char* kNoteOwner = "Inkora";
    static constexpr unsigned kNoteType = 1;

    // The version text of the file at path; "" when the file cannot be read, is no ELF file of this machine's
    // byte order, or carries no version record.
    static std::string Read(const std::string& path);
};

} // namespace inkora
