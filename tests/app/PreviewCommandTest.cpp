// Runs the built inkora executable's --preview mode on a small print file.
#include "../document/PrintFileFixture.h"
#include "document/BmpImage.h"
#include "support/TempDir.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace inkora {
namespace {

// The outcome of one run of the executable.
struct RunResult {
    int exitCode;
    std::string output; // standard output and error
};

// Runs the staged executable through the shell with 2>&1, so standard error and output arrive in
// one pipe in the order written. fgets reads up to 255 characters at a time, and longer lines are
// joined back from the pieces. A process that did not exit normally yields -1.
RunResult Inkora(const std::string& arguments) {
    const std::string command = test::StageDir() + "inkora " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 256> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    const int status = pipe ? ::pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(PreviewCommandTest, WritesThePreviewAtTheGivenOrFittedScale) {
    test::TempDir dir;
    test::PrintFileFixture file(4096, 100, 4, false, 720, 720);
    file.SetPixel(0, 0, 0);
    test::WriteFile(dir / "a.prn", file.Bytes());
    const std::string appDir = " --app-dir " + test::StageDir();

    // 4096 pixels over a 1024-pixel view: scale 4.
    RunResult run = Inkora("--preview " + (dir / "a.prn") + appDir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The fitted scale also divides the height: 100 / 4 = 25 rows. The image is written beside the
    // print file with .bmp appended.
    EXPECT_EQ(run.output, dir / "a.prn.bmp: 1024 x 25 pixels (scale 4)\n");
    auto image = CBmpImage::Load(dir / "a.prn.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 1024u);

    // A given scale overrides the fit: 4096 / 10 = 409 rounded down, and 100 / 10 = 10.
    run = Inkora("--preview " + (dir / "a.prn") + " --scale 10" + appDir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, dir / "a.prn.bmp: 409 x 10 pixels (scale 10)\n");
}

TEST(PreviewCommandTest, AMissingOrSparseFileFailsWithAReason) {
    test::TempDir dir;
    // A file that does not exist gives exit code 1, its name before the reason, and no image.
    RunResult run = Inkora("--preview " + (dir / "none.prn") + " --app-dir " + test::StageDir());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("none.prn: the file cannot be read"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "none.prn.bmp"));

    // A gigabyte of holes behind a one-byte line would be a billion planes of one line: refused before
    // anything is allocated or read.
    test::PrintFileFixture line(8, 1, 1, false);
    test::WriteFile(dir / "sparse.prn", line.Bytes());
    // 48 header bytes plus 2^30 bytes of holes, which read back as zeros.
    std::filesystem::resize_file(dir / "sparse.prn", 48 + (1ull << 30));
    run = Inkora("--preview " + (dir / "sparse.prn") + " --app-dir " + test::StageDir());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("sparse.prn: not a print file: a raster line of all its planes exceeds 64 MiB"),
              std::string::npos)
        << run.output;
    // The file is refused before anything is written, so no image appears.
    EXPECT_FALSE(std::filesystem::exists(dir / "sparse.prn.bmp"));
}

} // namespace
} // namespace inkora
