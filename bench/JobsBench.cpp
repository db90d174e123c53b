// jobs_bench [FOLDER]: how long the job verbs take against a running instance that has 1,000 files waiting
// in its hot folder and 100,000 jobs in its history. The real `inkora --headless` runs on a temporary copy
// of the staged program folder (in FOLDER, else $TMPDIR or /tmp) whose virtual printer is kept busy with
// a slow first file; its history is written beforehand through the history's own API. Each verb is its
// own process (standard output to /dev/null), timed ten rounds in turn with `inkora --help`, the cost of
// starting the program at all. Prints a Markdown table: the median and the spread of each, the median less
// the start-up's, and the peak memory of the verb's process. Then, where a display is (DISPLAY set, xdotool
// installed; for example under xvfb-run), the window's start on the same folder (its 100,000 jobs of
// history read, the queue tab's first page among them) against a fresh copy with an empty history, ten
// rounds in turn: the time from the start until the main window is visible.
#include "BenchSupport.h"
#include "engine/RipHeader.h"
#include "history/JobHistory.h"
#include "shell/IniFile.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace inkora;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitingFiles = 1000;
constexpr std::uint64_t kHistoryJobs = 100'000;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "jobs_bench: %s\n", what.c_str());
    std::exit(1);
}

// A print file of lines 4-plane lines of one byte each: at one line a second the first file holds the
// printer for the whole benchmark, and the rest wait.
void WriteSmallPrintFile(const std::string& path, std::uint32_t lines) {
    RipHeader h;
    h.byteperline = 1;
    h.height = lines;
    h.width = 8;
    h.color = 4;
    h.xdpi = h.ydpi = 360;
    unsigned char header[RipHeader::kSize];
    h.ToBytes(header);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out << std::string(std::size_t(lines) * 4, '\x55');
    if (!out)
        Fail("cannot write " + path);
}

// 100,000 ended jobs over the last 29 days (inside the 30 days the history keeps), most printed, some
// cancelled or failed, from the three sources.
void WriteHistory(const std::string& path) {
    CJobHistory history(path,
                        [](const std::string& text) { std::fprintf(stderr, "history: %s\n", text.c_str()); });
    const auto now = std::chrono::system_clock::now();
    const auto span =
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::hours(24 * 29));
    for (std::uint64_t id = 1; id <= kHistoryJobs; ++id) {
        JobRecord r;
        r.id = id;
        r.source = id % 3 == 0 ? JobSource::Network : id % 3 == 1 ? JobSource::HotFolder : JobSource::File;
        r.peer = r.source == JobSource::Network ? "192.168.1." + std::to_string(id % 250) + ":40100" : "";
        r.name = r.source == JobSource::Network ? "网络接口打印任务"
                                                : "/jobs/order-" + std::to_string(id) + ".prn";
        r.copies = int(1 + id % 4);
        r.queued = now - span + span / kHistoryJobs * std::int64_t(id);
        r.started = r.queued + 2s;
        r.ended = r.started + 90s;
        r.outcome = id % 50 == 0   ? JobOutcome::Failed
                    : id % 20 == 0 ? JobOutcome::Cancelled
                                   : JobOutcome::Printed;
        r.status = r.outcome == JobOutcome::Printed ? 6 : r.outcome == JobOutcome::Cancelled ? 7 : 8;
        r.reason = r.outcome == JobOutcome::Failed ? FailureReason::ClientClosed : FailureReason::None;
        r.linesTotal = 4800;
        r.linesPrinted = r.outcome == JobOutcome::Printed ? r.linesTotal : 1200;
        history.OnJobRecord(r);
    }
    if (!history.Flush())
        Fail("the history cannot be written to " + path);
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs args and returns its standard output; exit code in code.
std::string Capture(const std::vector<std::string>& args, const std::string& out, int& code) {
    const pid_t pid = Spawn(args, out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t CountLines(const std::string& text) {
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

std::string Ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
    return text;
}

// The seconds from starting the window on folder until xdotool sees it and its control socket is there
// (the window makes the socket after it has read the history and filled the queue tab, and Qt may map
// the window before that); the window is then ended.
double WindowStart(const std::string& inkora, const std::string& folder) {
    const std::string socket = folder + ".inkora-control";
    fs::remove(socket); // the last window was killed and left it
    const auto start = std::chrono::steady_clock::now();
    const pid_t window = Spawn({inkora, "--app-dir", folder, "--port", std::to_string(bench::FreePort())},
                               folder + "window.txt");
    if (window < 0)
        Fail("cannot start " + inkora);
    // The socket first (a cheap look), then the window, asked of xdotool every few milliseconds: its own
    // --sync waits in steps of half a second.
    const std::vector<std::string> search = {"/usr/bin/xdotool", "search", "--onlyvisible", "--name",
                                             "^Inkora - "};
    for (int code = 1; !fs::exists(socket) || code != 0;) {
        if (std::chrono::steady_clock::now() - start > 30s)
            Fail("the window on " + folder + " did not show within 30 s");
        if (fs::exists(socket))
            Capture(search, folder + "xdotool.txt", code);
        else
            std::this_thread::sleep_for(1ms);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::kill(window, SIGTERM);
    ::waitpid(window, nullptr, 0);
    return seconds;
}

// The window on folder (its history as it is) against the window on a fresh copy of the staged folder.
void CompareWindowStarts(const std::string& inkora, const std::string& stage, const std::string& folder) {
    if (!std::getenv("DISPLAY") || ::access("/usr/bin/xdotool", X_OK) != 0) {
        std::printf("\n(window start not measured: it needs DISPLAY and xdotool, e.g. under xvfb-run)\n");
        return;
    }
    const std::string empty = folder + "empty/";
    fs::create_directories(empty);
    fs::copy(stage + "choice.ini", empty + "choice.ini");
    fs::copy(stage + "Language", empty + "Language", fs::copy_options::recursive);
    fs::copy(stage + "Inkora_K4C", empty + "Inkora_K4C", fs::copy_options::recursive);
    bench::Series withEmpty, withFull;
    for (int round = 0; round < bench::kRounds; ++round) {
        withEmpty.Add({WindowStart(inkora, empty), 0, 0});
        withFull.Add({WindowStart(inkora, folder), 0, 0});
    }
    std::printf("\n| window start | median (fastest-slowest) |\n|---|---|\n");
    std::printf("| empty history | %s (%s-%s) |\n", Ms(withEmpty.Median()).c_str(),
                Ms(withEmpty.Fastest()).c_str(), Ms(withEmpty.Slowest()).c_str());
    std::printf("| %llu jobs of history | %s (%s-%s) |\n", static_cast<unsigned long long>(kHistoryJobs),
                Ms(withFull.Median()).c_str(), Ms(withFull.Fastest()).c_str(),
                Ms(withFull.Slowest()).c_str());
    std::printf("| difference of the medians | %s |\n", Ms(withFull.Median() - withEmpty.Median()).c_str());
}

} // namespace

int main(int argc, char** argv) {
    const std::string stage = INKORA_STAGE_DIR;
    const std::string inkora = stage + "inkora";
    const std::string folder = bench::MakeTempFolder(argc > 1 ? argv[1] : nullptr, "inkora-jobs-bench") + "/";
    const std::string work = folder + "Inkora_K4C";
    fs::copy(stage + "choice.ini", folder + "choice.ini");
    fs::copy(stage + "Language", folder + "Language", fs::copy_options::recursive);
    fs::copy(stage + "Inkora_K4C", work, fs::copy_options::recursive);
    const std::string hot =
        work + "/" + CIniFile::ReadString(work + "/Inkora.ini", "setting", "HotFolder", "HotFolder");
    fs::remove_all(work + "/Output");
    fs::remove_all(hot);
    fs::create_directories(hot);
    CIniFile::WriteInt(work + "/Inkora.ini", "VirtualPrinter", "LinesPerSecond", 1);

    std::fprintf(stderr, "writing %llu jobs into the history...\n",
                 static_cast<unsigned long long>(kHistoryJobs));
    WriteHistory(work + "/" + CJobHistory::kFileName);
    WriteSmallPrintFile(hot + "/0000-first.prn", 100'000);
    for (int i = 1; i <= kWaitingFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%04d-order.prn", i);
        WriteSmallPrintFile(hot + name, 10);
    }

    const pid_t service =
        Spawn({inkora, "--headless", "--app-dir", folder, "--port", std::to_string(bench::FreePort())},
              folder + "service.txt");
    if (service < 0)
        Fail("cannot start " + inkora);
    // Ready once every waiting file is listed (and the first prints).
    const std::vector<std::string> jobs{inkora, "--jobs", "--app-dir", folder};
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::size_t listed = 0;
    for (int code = 1; listed < std::size_t(kWaitingFiles) + 1;) {
        if (std::chrono::steady_clock::now() > deadline)
            Fail("the service lists " + std::to_string(listed) + " jobs after a minute (exit " +
                 std::to_string(code) + ")");
        std::this_thread::sleep_for(200ms);
        listed = CountLines(Capture(jobs, folder + "jobs.txt", code));
    }
    int code = 0;
    const std::size_t all =
        CountLines(Capture({inkora, "--jobs", "--all", "--app-dir", folder}, folder + "all.txt", code));
    // The id of the last waiting file, the first field of the last line.
    const std::string last = Capture(jobs, folder + "jobs.txt", code);
    const std::size_t lineStart = last.rfind('\n', last.size() - 2) + 1;
    const std::string id = last.substr(lineStart, last.find(' ', lineStart) - lineStart);

    struct Contestant {
        std::string name;
        std::vector<std::string> args;
        std::size_t rows;
        bench::Series series;
    };
    std::vector<Contestant> contestants = {
        {"`inkora --help` (start-up only)", {inkora, "--help"}, 0, {}},
        {"`inkora --jobs`", jobs, listed, {}},
        {"`inkora --jobs --json`", {inkora, "--jobs", "--json", "--app-dir", folder}, listed, {}},
        {"`inkora --hold ID`", {inkora, "--hold", id, "--app-dir", folder}, 0, {}},
        {"`inkora --release ID`", {inkora, "--release", id, "--app-dir", folder}, 0, {}},
        {"`inkora --jobs --all`", {inkora, "--jobs", "--all", "--app-dir", folder}, all, {}},
    };
    for (int round = 0; round < bench::kRounds; ++round)
        for (Contestant& c : contestants)
            c.series.Add(bench::RunProgram(c.args));

    // A stop lets the running job end: cancel the slow first file first.
    const std::string first = last.substr(0, last.find(' '));
    Capture({inkora, "--cancel", first, "--app-dir", folder}, folder + "cancel.txt", code);
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);

    const double startUp = contestants[0].series.Median();
    std::printf("| command | lines out | median (fastest-slowest) | median less start-up | peak memory |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Contestant& c : contestants)
        std::printf("| %s | %zu | %s (%s-%s) | %s | %.1f MiB |\n", c.name.c_str(), c.rows,
                    Ms(c.series.Median()).c_str(), Ms(c.series.Fastest()).c_str(),
                    Ms(c.series.Slowest()).c_str(), Ms(c.series.Median() - startUp).c_str(),
                    double(c.series.PeakKiB()) / 1024);
    std::fflush(stdout);

    // The window's start: the hot folder emptied, so both windows start idle.
    fs::remove_all(hot);
    fs::create_directories(hot);
    CompareWindowStarts(inkora, stage, folder);
    fs::remove_all(folder);
    return 0;
}
