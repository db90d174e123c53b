#pragma once

#include <string>

namespace inkora::test {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
// Path() ends with '/'.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

// Whole-file helpers for fixtures; WriteFile creates missing parent folders.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

} // namespace inkora::test

namespace inkora::test {

// Paths of this checkout and of the build's staged program folder, both ending with '/'.
std::string SourceDir();
std::string StageDir();

} // namespace inkora::test
