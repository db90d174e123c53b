/*
 * Turns the program's argument list into one CCommandLine: at most one mode, its numeric and path
 * options, and an optional file. Parse walks the arguments once, taking an option's value by
 * advancing the index. Help, version and has-window end the walk at once. Numeric options go
 * through a table with inclusive ranges, and mode options pass through setMode so that a second
 * one is refused. After the walk, the --jobs-only flags are checked and the file is made absolute;
 * every failure returns nullopt with a message in error.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>

namespace inkora {

namespace {

// The whole text must be consumed, so "12x", "" and " 12" fail, as does any value outside the
// inclusive range; out is changed only on success.
bool ParseNumber(const std::string& text, int minimum, int maximum, int& out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
        return false;
    out = value;
    return true;
}

struct ActionOption {
    const char* name;
    IJobControl::Action action;
};

constexpr ActionOption kActionOptions[] = {
    {"--cancel", IJobControl::Action::Cancel},   {"--hold", IJobControl::Action::Hold},
    {"--release", IJobControl::Action::Release}, {"--top", IJobControl::Action::Top},
    {"--reprint", IJobControl::Action::Reprint},
};

// A job id: decimal digits only, at least 1.
bool ParseJobId(const std::string& text, std::uint64_t& out) {
    // from_chars takes no sign, so "+5" and "-1" fail, and a value past 2^64-1 fails as out of
    // range, while "007" gives 7.
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0)
        return false;
    out = value;
    return true;
}

} // namespace

std::string CCommandLine::Usage() {
    return "usage: inkora [--port N] [--app-dir DIR] [FILE]\n"
           "       inkora --headless [--copies N] [--port N] [--app-dir DIR]\n"
           "       inkora --print FILE [--copies N] [--x-count N] [--x-gap N] [--y-gap N] [--app-dir DIR]\n"
           "       inkora --preview FILE [--scale N] [--app-dir DIR]\n"
           "       inkora --jobs [--all] [--json] [--app-dir DIR]\n"
           "       inkora --cancel|--hold|--release|--top|--reprint ID [--app-dir DIR]\n"
           "       inkora --version | --help\n";
}

std::optional<CCommandLine> CCommandLine::Parse(const std::vector<std::string>& args, std::string& error) {
    CCommandLine cl;
    struct NumberOption {
        const char* name;
        int minimum;
        int maximum;
        int* target;
    };
    // cl.scale is set from this int only when --scale appears; otherwise it keeps its default.
    int scale = 0;
    const NumberOption numbers[] = {
        {"--copies", 0, 1'000'000, &cl.copies}, {"--x-count", 1, 10'000, &cl.xCount},
        {"--x-gap", 0, 1'000'000, &cl.xGap},    {"--y-gap", 0, 1'000'000, &cl.yGap},
        {"--port", 1, 65535, &cl.port},         {"--scale", 1, 1'000'000, &scale},
    };
    bool modeGiven = false;
    // A second mode option fails: "--jobs --print a" sets the error and yields nullopt.
    auto setMode = [&](Mode m) {
        if (modeGiven) {
            error =
                "only one of --headless, --print, --preview, --jobs, --cancel, --hold, --release, --top and "
                "--reprint may be given";
            return false;
        }
        modeGiven = true;
        cl.mode = m;
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // These return before the remaining arguments are looked at, so "--help --bogus" still
        // yields Help.
        if (a == "--help" || a == "-h") {
            cl.mode = Mode::Help;
            return cl;
        }
        if (a == "--version") {
            cl.mode = Mode::Version;
            return cl;
        }
        if (a == "--has-window") {
            cl.mode = Mode::HasWindow;
            return cl;
        }
        if (a == "--headless") {
            if (!setMode(Mode::Headless))
                return std::nullopt;
            continue;
        }
        if (a == "--jobs") {
            if (!setMode(Mode::Jobs))
                return std::nullopt;
            continue;
        }
        // These flags are accepted in any position; whether they go with --jobs is checked after
        // the loop.
        if (a == "--all" || a == "--json") {
            (a == "--all" ? cl.all : cl.json) = true;
            continue;
        }
        if (const auto* option = std::find_if(std::begin(kActionOptions), std::end(kActionOptions),
                                              [&](const ActionOption& o) { return a == o.name; });
            option != std::end(kActionOptions)) {
            if (!setMode(Mode::JobAction))
                return std::nullopt;
            if (!hasValue || !ParseJobId(args[++i], cl.jobId)) {
                error = a + " needs a job id, a whole number from 1";
                return std::nullopt;
            }
            cl.action = option->action;
            continue;
        }
        if (a == "--print" || a == "--preview" || a == "--app-dir") {
            if (!hasValue) {
                error = a + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken as the value even if it starts with '-', so "--print
            // --jobs" names a file called "--jobs".
            const std::string& value = args[++i];
            if (a == "--app-dir")
                cl.appDir = value;
            else if (!setMode(a == "--print" ? Mode::Print : Mode::Preview))
                return std::nullopt;
            else
                cl.file = value;
            continue;
        }
        bool matched = false;
        // A repeated numeric option overwrites its target, so the last one given wins.
        for (const auto& n : numbers) {
            if (a != n.name)
                continue;
            matched = true;
            if (!hasValue || !ParseNumber(args[++i], n.minimum, n.maximum, *n.target)) {
                error = a + " needs a whole number from " + std::to_string(n.minimum) + " to " +
                        std::to_string(n.maximum);
                return std::nullopt;
            }
            if (a == "--scale")
                cl.scale = scale;
        }
        if (matched)
            continue;
        // A lone "-" is not treated as an option and falls through to be taken as the file.
        if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return std::nullopt;
        }
        // A bare argument is the file only in window mode and only once, so "inkora a b" and
        // "--print x y" both fail.
        if (!cl.file.empty() || cl.mode != Mode::Window) {
            error = "unexpected argument " + a;
            return std::nullopt;
        }
        cl.file = a;
    }
    if ((cl.all || cl.json) && cl.mode != Mode::Jobs) {
        error = "--all and --json go with --jobs";
        return std::nullopt;
    }
    // Against the folder the command was started in, before anything can change the current folder.
    if (!cl.file.empty()) {
        std::error_code ec;
        // std::filesystem::absolute joins a relative path to the current folder without checking
        // that the file exists.
        const auto absolute = std::filesystem::absolute(cl.file, ec);
        if (ec) {
            error = cl.file + ": " + ec.message();
            return std::nullopt;
        }
        cl.file = absolute.string();
    }
    return cl;
}

} // namespace inkora
