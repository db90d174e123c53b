/*
 * Checks CCommandLine::Parse, which turns an argument list into a mode with its options or, on bad
 * input, returns nothing and fills an error text. The tests cover each mode and its options, the
 * job verbs with their ids, a list of inputs that must each be refused with a reason, and how a
 * relative file name is made absolute against the folder the parse ran in.
 */
#include "app/CommandLine.h"

#include <filesystem>
#include <gtest/gtest.h>

using inkora::CCommandLine;

namespace {

// Wraps Parse so a test reads the error text only when it passes a pointer; without one the text
// is dropped and only the optional result counts.
std::optional<CCommandLine> Parse(std::vector<std::string> args, std::string* error = nullptr) {
    std::string e;
    auto cl = CCommandLine::Parse(args, e);
    if (error)
        *error = e;
    return cl;
}

TEST(CommandLineTest, ModesAndOptions) {
    // Print mode with every layout option; each option takes the argument after it as its value.
    auto cl = Parse({"--print", "/jobs/a.prn", "--copies", "3", "--x-count", "2", "--x-gap", "4", "--y-gap",
                     "5", "--app-dir", "/opt/inkora"});
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->mode, CCommandLine::Mode::Print);
    EXPECT_EQ(cl->file, "/jobs/a.prn");
    EXPECT_EQ(cl->copies, 3);
    EXPECT_EQ(cl->xCount, 2);
    EXPECT_EQ(cl->xGap, 4);
    EXPECT_EQ(cl->yGap, 5);
    EXPECT_EQ(cl->appDir, "/opt/inkora");

    cl = Parse({"--headless", "--port", "9200"});
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->mode, CCommandLine::Mode::Headless);
    EXPECT_EQ(cl->port, 9200);

    // A lone argument that is no option is the file and selects the window; with no --port the
    // port is 9100, and no scale is set unless --scale gives one.
    cl = Parse({"/jobs/doc.prt"});
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->mode, CCommandLine::Mode::Window);
    EXPECT_EQ(cl->file, "/jobs/doc.prt");
    EXPECT_EQ(cl->port, 9100);
    EXPECT_FALSE(cl->scale);

    cl = Parse({"--preview", "x.prn", "--scale", "4"});
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->scale, 4);

    // The window takes --port like the headless service; --has-window asks whether the build has one.
    cl = Parse({"--port", "9300", "doc.prn"});
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->mode, CCommandLine::Mode::Window);
    EXPECT_EQ(cl->port, 9300);
    cl = Parse({"--has-window"});
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->mode, CCommandLine::Mode::HasWindow);
    // --version answers at once, whatever follows it, as --help does.
    cl = Parse({"--print", "x.prn", "--version", "--bogus"});
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->mode, CCommandLine::Mode::Version);
}

TEST(CommandLineTest, JobVerbs) {
    auto cl = Parse({"--jobs", "--all", "--json", "--app-dir", "/opt/inkora"});
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->mode, CCommandLine::Mode::Jobs);
    EXPECT_TRUE(cl->all);
    EXPECT_TRUE(cl->json);
    EXPECT_EQ(cl->appDir, "/opt/inkora");
    cl = Parse({"--jobs"});
    ASSERT_TRUE(cl);
    EXPECT_FALSE(cl->all);
    EXPECT_FALSE(cl->json);

    using Action = inkora::IJobControl::Action;
    const std::pair<const char*, Action> verbs[] = {{"--cancel", Action::Cancel},
                                                    {"--hold", Action::Hold},
                                                    {"--release", Action::Release},
                                                    {"--top", Action::Top},
                                                    {"--reprint", Action::Reprint}};
    for (const auto& [verb, action] : verbs) {
        // This is the largest 64-bit unsigned value, so a job id must parse at the full width of
        // an unsigned 64-bit integer without loss.
        cl = Parse({verb, "18446744073709551615"});
        ASSERT_TRUE(cl) << verb;
        EXPECT_EQ(cl->mode, CCommandLine::Mode::JobAction);
        EXPECT_EQ(cl->action, action);
        EXPECT_EQ(cl->jobId, 18446744073709551615ull);
    }
}

TEST(CommandLineTest, BadInputIsAnErrorWithAReason) {
    // Each entry must be refused with a non-empty reason: a missing, non-numeric or negative
    // value, a port of 70000, a zero count, a mode without its file, an unknown option, two files,
    // two modes, a number with a suffix, a job id that is missing, zero, negative, not a number or
    // one past the 64-bit maximum, --all or --json without --jobs, --jobs mixed with another mode
    // or a file, and two job verbs.
    const std::vector<std::vector<std::string>> bad = {{"--copies"},
                                                       {"--copies", "x"},
                                                       {"--copies", "-1"},
                                                       {"--port", "70000"},
                                                       {"--x-count", "0"},
                                                       {"--print"},
                                                       {"--bogus"},
                                                       {"a.prn", "b.prn"},
                                                       {"--print", "a", "--preview", "b"},
                                                       {"--scale", "2x"},
                                                       {"--hold"},
                                                       {"--hold", "0"},
                                                       {"--hold", "-3"},
                                                       {"--hold", "x"},
                                                       {"--hold", "18446744073709551616"},
                                                       {"--all"},
                                                       {"--json", "--hold", "3"},
                                                       {"--jobs", "--print", "a"},
                                                       {"--jobs", "a.prn"},
                                                       {"--hold", "1", "--cancel", "2"}};
    for (const auto& args : bad) {
        std::string error;
        // The first argument labels a failure so the refused entry can be found in the output.
        EXPECT_FALSE(Parse(args, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

// A relative FILE names a file of the folder the command was started in, whatever folder the program
// makes current later; every mode gets it absolute.
TEST(CommandLineTest, ARelativeFileIsMadeAbsoluteAgainstTheStartFolder) {
    const auto start = std::filesystem::current_path();
    const auto folder = std::filesystem::temp_directory_path();
    // The temporary folder is current while the three commands parse, and the start folder is made
    // current again before the comparison.
    std::filesystem::current_path(folder);
    const std::vector<std::vector<std::string>> commands = {
        {"Samples/x.prn"}, {"--print", "Samples/x.prn"}, {"--preview", "Samples/x.prn", "--scale", "2"}};
    std::vector<std::string> files;
    // A command that fails to parse adds nothing, so the comparison with three equal paths also
    // catches a refusal.
    for (const auto& args : commands)
        if (const auto cl = Parse(args))
            files.push_back(cl->file);
    std::filesystem::current_path(start);
    EXPECT_EQ(files, std::vector<std::string>(3, (folder / "Samples/x.prn").string()));
}

} // namespace
