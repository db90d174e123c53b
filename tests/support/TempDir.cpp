/*
 * Creates a unique scratch folder with mkdtemp, which replaces the XXXXXX suffix in place, and
 * removes the whole tree in the destructor without throwing. Whole-file read and write helpers and
 * the build-configured source and stage folders support test fixtures.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace inkora::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "inkora-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // The trailing slash lets callers append a file name directly, as operator/ does.
    m_path = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened yields an empty string rather than an error.
    ss << in.rdbuf();
    return ss.str();
}

} // namespace inkora::test

namespace inkora::test {

std::string SourceDir() {
    return INKORA_TEST_SOURCE_DIR "/";
}

std::string StageDir() {
    return INKORA_TEST_STAGE_DIR "/";
}

} // namespace inkora::test
