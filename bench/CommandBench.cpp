// The command line's own cost, side by side with its references in the same run.
//
//   command_bench [FOLDER] [MiB]   (default: $TMPDIR or /tmp, 1024 MiB)
//
// Start-up: `inkora --version`, `inkora --help` and `inkora --jobs` (and --jobs --json) against a running
// `inkora --headless` on a temporary copy of the staged program folder, in turn with `true`, the cost of
// starting any program at all; fifty rounds, as a few milliseconds vary with the machine's load.
// Printing: `inkora --print FILE` into a driver whose entry points do nothing (the work folder's printer
// library replaced by it) against `cat FILE`, for 8-plane 1-bit files of at least MiB mebibytes with banded
// and random ink, wide (16000 bytes a plane line) and narrow (1800) lines; one `cat` warms the page cache,
// then ten rounds in turn. Each run is a process of its own. Markdown tables give the median and the
// spread of each, and the ratio of the medians. Not a test: it prints figures and never fails on a time.
#include "BenchSupport.h"
#include "engine/RipHeader.h"
#include "shell/IniFile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace inkora;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kStartRounds = 5 * bench::kRounds;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "command_bench: %s\n", what.c_str());
    std::exit(1);
}

// Starts args with its output discarded; the process id, or -1.
pid_t Start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int ExitCode(const std::vector<std::string>& args) {
    const pid_t pid = Start(args);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program folder of its own: the staged settings, language files and first work folder.
std::string CopyProgramFolder(const std::string& stage, const std::string& folder) {
    fs::create_directories(folder);
    fs::copy(stage + "choice.ini", folder + "choice.ini");
    fs::copy(stage + "Language", folder + "Language", fs::copy_options::recursive);
    fs::copy(stage + "Inkora_K4C", folder + "Inkora_K4C", fs::copy_options::recursive);
    return folder + "Inkora_K4C/";
}

std::string Ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
    return text;
}

void StartUp(const std::string& inkora, const std::string& stage, const std::string& folder) {
    const std::string station = folder + "station/";
    CopyProgramFolder(stage, station);
    const pid_t service =
        Start({inkora, "--headless", "--app-dir", station, "--port", std::to_string(bench::FreePort())});
    if (service < 0)
        Fail("cannot start " + inkora);
    const std::vector<std::string> jobs = {inkora, "--jobs", "--app-dir", station};
    for (const auto deadline = std::chrono::steady_clock::now() + 30s; ExitCode(jobs) != 0;) {
        if (std::chrono::steady_clock::now() > deadline)
            Fail("the headless service on " + station + " does not answer --jobs");
        std::this_thread::sleep_for(50ms);
    }
    struct Contestant {
        std::string name;
        std::vector<std::string> args;
        bench::Series series;
    };
    std::vector<Contestant> contestants = {
        {"`true`", {"/bin/true"}, {}},
        {"`inkora --version`", {inkora, "--version"}, {}},
        {"`inkora --help`", {inkora, "--help"}, {}},
        {"`inkora --jobs` (a running station)", jobs, {}},
        {"`inkora --jobs --json` (a running station)",
         {inkora, "--jobs", "--json", "--app-dir", station},
         {}},
    };
    for (int round = 0; round < kStartRounds; ++round)
        for (Contestant& c : contestants)
            c.series.Add(bench::RunProgram(c.args));
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);

    const double reference = contestants[0].series.Median();
    std::printf("start-up, %d rounds in turn; median (fastest-slowest)\n\n", kStartRounds);
    std::printf(
        "| command | median (fastest-slowest) | median less `true` | peak memory |\n|---|---|---|---|\n");
    for (const Contestant& c : contestants)
        std::printf("| %s | %s (%s-%s) | %s | %.1f MiB |\n", c.name.c_str(), Ms(c.series.Median()).c_str(),
                    Ms(c.series.Fastest()).c_str(), Ms(c.series.Slowest()).c_str(),
                    Ms(c.series.Median() - reference).c_str(), double(c.series.PeakKiB()) / 1024);
    std::fflush(stdout);
    fs::remove_all(station);
}

void Print(const std::string& inkora, const std::string& stage, const std::string& folder,
           std::uint64_t mib) {
    const std::string programFolder = folder + "printer/";
    const std::string work = CopyProgramFolder(stage, programFolder);
    fs::copy_file(INKORA_NULL_DRIVER, work + "NullDriver.so");
    if (!CIniFile::WriteString(work + "Inkora.ini", "setting", "PrinterDll", "NullDriver"))
        Fail("cannot write " + work + "Inkora.ini");
    std::printf(
        "\n`inkora --print` into a driver that does nothing beside `cat`, warm page cache, %d rounds in "
        "turn; median (fastest-slowest)\n\n",
        bench::kRounds);
    std::printf("| file | cat | inkora --print | --print / cat (medians) | peak memory of --print |\n"
                "|---|---|---|---|---|\n");
    const std::string file = folder + "bench.prn";
    for (const bench::Ink ink : {bench::Ink::Banded, bench::Ink::Random})
        for (const std::uint32_t width : {16000u, 1800u}) {
            RipHeader h;
            h.xdpi = h.ydpi = 720;
            h.byteperline = width;
            h.width = width * 8;
            h.color = 8;
            h.bit = 1;
            h = bench::WritePrintFile(file, h, mib << 20, ink);
            const std::vector<std::string> cat = {"/bin/cat", file};
            const std::vector<std::string> print = {inkora, "--print", file, "--app-dir", programFolder};
            bench::RunProgram(cat);
            bench::Series cats, prints;
            for (int round = 0; round < bench::kRounds; ++round) {
                cats.Add(bench::RunProgram(cat));
                prints.Add(bench::RunProgram(print));
            }
            const double size = double(RipHeader::kSize + h.RasterDataSize());
            std::printf("| %s, %u B/plane line, %.0f MiB | %s | %s | %.2f | %.1f MiB |\n",
                        bench::InkName(ink), width, size / (1 << 20), cats.Seconds().c_str(),
                        prints.Seconds().c_str(), prints.Median() / cats.Median(),
                        double(prints.PeakKiB()) / 1024);
            std::fflush(stdout);
            fs::remove(file);
        }
    fs::remove_all(programFolder);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    if (mib == 0 || argc > 3) {
        std::fprintf(stderr, "usage: command_bench [FOLDER] [MiB]\n");
        return 1;
    }
    const std::string stage = INKORA_STAGE_DIR;
    const std::string inkora = stage + "inkora";
    const std::string folder =
        bench::MakeTempFolder(argc > 1 ? argv[1] : nullptr, "inkora-command-bench") + "/";
    StartUp(inkora, stage, folder);
    Print(inkora, stage, folder, mib);
    fs::remove_all(folder);
    return 0;
}
