// inkora --jobs and the job actions (--cancel, --hold, --release, --top, --reprint): ask the instance that
// runs on the program folder through its control socket. Exit 0 when done (a --cancel once the job ended
// cancelled, or when it was asked to and has not ended yet); 1 when no instance answers (none runs, a
// --print holds the folder, or the socket cannot be asked); 2 for an unknown id or an action the job
// cannot take (a job that printed or failed before the cancel reached it too), with the reason on standard
// error.
#include "JobListing.h"
#include "Modes.h"
#include "engine/ControlClient.h"
#include "shell/ConsoleField.h"
#include "shell/InstanceLock.h"
#include "shell/LanguageText.h"
#include "shell/ProgramFolder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace inkora {

namespace {

using Status = CControlProtocol::Status;

// Records are printed in batches of this many, so a long history never waits whole in memory.
constexpr std::size_t kBatch = 1000;

void Say(std::string_view key, std::string_view fallback, std::initializer_list<std::string_view> args) {
    std::fprintf(stderr, "inkora: %s\n",
                 ConsoleText(FormatText(GetLanguageText("JOBS", key, fallback), args)).c_str());
}

// A process's command line with blanks between its arguments; "inkora" when it cannot be read.
std::string CommandLineOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    for (char& c : text)
        if (c == '\0')
            c = ' ';
    return text.empty() ? "inkora" : text;
}

// No socket answers: either nothing runs, or a --print holds the folder (it takes no requests).
int NoInstance(const std::string& programFolder) {
    if (const pid_t holder = CInstanceLock(programFolder).CurrentHolder(); holder > 0) {
        const std::string pid = std::to_string(holder);
        Say("Printing", "process %1 (%2) prints from %3 and takes no requests; try again when it has ended",
            {pid, CommandLineOf(holder), programFolder});
    } else {
        Say("NoInstance", "no Inkora instance runs on %1", {programFolder});
    }
    return 1;
}

void SayDone(IJobControl::Action action, const std::string& id, const std::string& newId) {
    struct Done {
        IJobControl::Action action;
        const char* key;
        const char* fallback;
    };
    static constexpr Done kDone[] = {
        {IJobControl::Action::Cancel, "Cancelled", "job %1: cancelled"},
        {IJobControl::Action::Hold, "Held", "job %1: held"},
        {IJobControl::Action::Release, "Released", "job %1: released"},
        {IJobControl::Action::Top, "Top", "job %1: moved to the top of the queue"},
        {IJobControl::Action::Reprint, "Reprinted", "job %1: queued again as job %2"},
    };
    for (const Done& done : kDone)
        if (done.action == action)
            std::printf("%s\n",
                        FormatText(GetLanguageText("JOBS", done.key, done.fallback), {id, newId}).c_str());
}

} // namespace

int RunJobsCommand(const CCommandLine& commandLine) {
    const std::string programFolder = CProgramFolder::Resolve(commandLine.appDir);
    CLanguageText::SetProcessProgramFolder(programFolder);
    const bool list = commandLine.mode == CCommandLine::Mode::Jobs;
    const auto request = list ? CControlProtocol::Request::Jobs(commandLine.all)
                              : CControlProtocol::Request::Act(commandLine.jobId, commandLine.action);

    CJobListing listing(commandLine.json ? CJobListing::Format::Json : CJobListing::Format::Table,
                        !commandLine.json && ::isatty(STDOUT_FILENO));
    std::vector<JobRecord> batch;
    CControlClient::Reply reply;
    bool stateSaid = false;
    const auto flush = [&] {
        // Why the station takes no jobs comes before the list: the jobs in it wait for that.
        if (!stateSaid && !reply.text.empty())
            std::fprintf(stderr, "inkora: %s\n", reply.text.c_str());
        stateSaid = true;
        std::fputs(listing.Rows(batch).c_str(), stdout);
        batch.clear();
    };
    std::string error;
    const auto outcome = CControlClient(programFolder)
                             .Ask(
                                 request,
                                 [&](const JobRecord& record) {
                                     batch.push_back(record);
                                     if (batch.size() == kBatch)
                                         flush();
                                 },
                                 reply, error);
    if (outcome == CControlClient::Outcome::NoInstance)
        return NoInstance(programFolder);
    if (outcome == CControlClient::Outcome::Failed) {
        std::fflush(stdout);
        Say("Unreachable", "the running instance cannot be asked: %1", {error});
        return 1;
    }

    const std::string id = std::to_string(commandLine.jobId);
    switch (reply.status) {
    case Status::Ok:
        if (list) {
            flush();
            std::fputs(listing.End().c_str(), stdout);
        } else if (commandLine.action == IJobControl::Action::Cancel &&
                   reply.text != CControlProtocol::OutcomeName(JobOutcome::Cancelled)) {
            // The instance stopped waiting before the job ended: say no more than that.
            std::printf("%s\n", FormatText(GetLanguageText("JOBS", "CancelPending",
                                                           "job %1: asked to cancel; it has not ended yet"),
                                           {id})
                                    .c_str());
        } else {
            SayDone(commandLine.action, id, reply.text);
        }
        return 0;
    case Status::Unknown:
        if (reply.text.empty())
            Say("UnknownId", "no job has the id %1", {id});
        else
            std::fprintf(stderr, "inkora: %s\n", ConsoleText(reply.text).c_str());
        return 2;
    case Status::Refused:
        if (reply.text.empty())
            Say("Refused", "job %1 cannot take this action", {id});
        else
            std::fprintf(stderr, "inkora: %s\n", ConsoleText(reply.text).c_str());
        return 2;
    case Status::Failed:
        std::fprintf(stderr, "inkora: %s\n", reply.text.c_str());
        return 1;
    case Status::Bad:
    case Status::Denied:
        Say("BadRequest", "the running instance refused the request: %1", {reply.text});
        return 1;
    }
    return 1;
}

} // namespace inkora
