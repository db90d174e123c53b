/*
 * Runs CPrintService end to end against a recording printer driver installed in a temporary
 * directory and a fake history store, plus a hot folder or a loopback network server where a test
 * needs one. The fixture builds the service on first use, so a test can reinstall the driver with
 * options such as a write delay before anything is queued. Results are read from three sides:
 * LiveJobs gives the ordered live list, the history gives each ended job's outcome, and the
 * driver's call log gives call counts and the height each print started with. Printing runs on the
 * service's own threads, so most checks poll with WaitFor.
 */
#include "engine/PrintService.h"

#include "FakeHistoryStore.h"
#include "PrintFileBuilder.h"
#include "engine/LayoutSettings.h"
#include "engine/PrintJob.h"
#include "engine/PrinterState.h"
#include "shell/IniFile.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace inkora {
namespace {

using test::ReadFile;
using test::RecordingDriver;
using test::TempDir;
using test::WaitFor;
using test::WriteFile;
using Action = IJobControl::Action;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Members are declared so that printerDll is installed into dir before anything uses it; service
// is declared last, so it is destroyed first, before the state, layout and history it was given.
class PrintServiceTest : public ::testing::Test {
protected:
    // A print file of `lines` one-byte lines with ink, so the driver log tells files apart by height.
    std::string PrintFile(const std::string& path, int lines) {
        // Any earlier file at the path is overwritten, and the path is returned so the call can
        // sit inside a job constructor.
        WriteFile(path, test::PrintFileBytes(1, 8, std::vector<std::string>(std::size_t(lines), "\x01")));
        return path;
    }
    CPrintService& Service(bool hotFolder = false) {
        // The service is built once. Later calls ignore hotFolder, so the first call decides
        // whether the fifth path is dir/hot/ or an empty string.
        if (!service) {
            service = std::make_unique<CPrintService>(
                CPrintService::Setup{{printerDll, dir / "none.so", dir / "tyconfig.ini", dir / "Inkora.ini",
                                      hotFolder ? dir / "hot/" : std::string()},
                                     "",
                                     state,
                                     nullptr,
                                     layout,
                                     [] { return 1; }},
                nullptr);
            // The fake history is attached before any job can run, so every ended job can be
            // looked up with history.Find.
            service->SetHistory(&history);
        }
        return *service;
    }
    std::uint64_t Queue(const std::string& name, int lines, int copies = 1) {
        // Goes through Service(), which creates the service when needed; the returned id is what
        // Act and the history lookups take.
        const auto job = std::make_shared<CPrintJob>(PrintFile(dir / name, lines), copies);
        Service().Queue(job);
        return job->Id();
    }
    std::vector<std::uint64_t> LiveIds() {
        std::vector<std::uint64_t> ids;
        for (const JobRecord& record : service->LiveJobs())
            ids.push_back(record.id);
        return ids;
    }
    std::optional<JobRecord> Live(std::uint64_t id) {
        // Searches a fresh snapshot each time; gives nullopt once the job has left the live list.
        for (const JobRecord& record : service->LiveJobs())
            if (record.id == id)
                return record;
        return std::nullopt;
    }
    // How the job ended; None while it has not.
    JobOutcome Outcome(std::uint64_t id) {
        const auto record = history.Find(id);
        return record ? record->outcome : JobOutcome::None;
    }
    bool Ended(std::uint64_t id) {
        // False only when WaitFor's default wait runs out before the history holds an outcome for
        // the job.
        return WaitFor([&] { return Outcome(id) != JobOutcome::None; });
    }
    // A client of the network print server, connected; -1 when that fails.
    int ConnectToServer() {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // OpenServer is given port 0 in these tests, so the port to dial is read back from
        // ServerPort after it has opened.
        address.sin_port = htons(std::uint16_t(service->ServerPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Connect is blocking; the socket is closed on failure so the caller only has to check for
        // -1.
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            return -1;
        }
        return client;
    }
    // A network job of two lines, one plane (the network takes color as sent).
    static std::string NetworkJob() {
        std::string network = test::PrintFileBytes(1, 8, {"\x05", "\x06"});
        // Four header bytes at offset 28 are overwritten with little-endian 1. PrintFileBytes
        // stores 99 there, and as the comment above says, the network takes that value as sent
        // instead of recomputing it.
        network.replace(28, 4, std::string("\x01\0\0\0", 4));
        return network;
    }
    std::vector<std::string> LiveNames() {
        std::vector<std::string> names;
        for (const JobRecord& record : service->LiveJobs())
            names.push_back(record.source == JobSource::Network ? "network"
                                                                : fs::path(record.name).filename());
        return names;
    }
    // Counts from the log the recording driver keeps under dir for the driver installed as
    // printer.
    int Count(const std::string& call) { return RecordingDriver::CallCount(dir.Path(), "printer", call); }
    std::vector<std::string> StartedHeights() {
        return RecordingDriver::StartedHeights(dir.Path(), "printer");
    }

    TempDir dir;
    std::string printerDll = RecordingDriver::Install(dir.Path(), "printer");
    test::FakeHistoryStore history;
    CPrinterState state;
    CLayoutSettings layout;
    std::unique_ptr<CPrintService> service;
};

TEST_F(PrintServiceTest, QueueOrderFollowsHoldReleaseAndMoves) {
    // Line counts 1 to 4 make each job's height in StartedHeights name it.
    const std::uint64_t a = Queue("a.prn", 1), b = Queue("b.prn", 2), c = Queue("c.prn", 3),
                        d = Queue("d.prn", 4);
    EXPECT_EQ(LiveIds(), (std::vector<std::uint64_t>{a, b, c, d}));
    // Holding b moves it behind every waiting job.
    EXPECT_TRUE(service->Act(b, Action::Hold).ok);
    EXPECT_EQ(LiveIds(), (std::vector<std::uint64_t>{a, c, d, b})) << "held jobs come after the waiting ones";
    EXPECT_EQ(Live(b)->status, CPrintJob::kHeld);
    EXPECT_TRUE(service->Act(d, Action::Top).ok);
    // After Top the waiting order is d, a, c; the released b goes back between a and c, where it
    // stood before the hold.
    EXPECT_TRUE(service->Act(b, Action::Release).ok);
    EXPECT_EQ(LiveIds(), (std::vector<std::uint64_t>{d, a, b, c})) << "released in its place";
    // Up gives d, a, c, b; Down then gives a, d, c, b.
    EXPECT_TRUE(service->Act(c, Action::Up).ok);
    EXPECT_TRUE(service->Act(d, Action::Down).ok);
    EXPECT_TRUE(service->Act(b, Action::Down).ok) << "already last: nothing to do";
    EXPECT_EQ(LiveIds(), (std::vector<std::uint64_t>{a, d, c, b}));

    // What a job cannot take is refused with the reason.
    const IJobControl::Result notHeld = service->Act(a, Action::Release);
    EXPECT_FALSE(notHeld.ok);
    EXPECT_FALSE(notHeld.unknownId);
    EXPECT_EQ(notHeld.reason, "Job " + std::to_string(a) + " is not held.");
    // A job that has not ended cannot be reprinted.
    EXPECT_FALSE(service->Act(a, Action::Reprint).ok);
    const IJobControl::Result unknown = service->Act(a + 100, Action::Hold);
    EXPECT_TRUE(unknown.unknownId);
    EXPECT_FALSE(unknown.reason.empty());

    // Nothing prints before Start, so every move above acted on an idle queue; the heights 1, 4,
    // 3, 2 are the line counts of a, d, c, b in that order.
    service->Start();
    ASSERT_TRUE(Ended(b));
    EXPECT_EQ(StartedHeights(), (std::vector<std::string>{"1", "4", "3", "2"}));
    for (const std::uint64_t id : {a, b, c, d})
        EXPECT_EQ(Outcome(id), JobOutcome::Printed) << id;
    EXPECT_FALSE(service->Act(a, Action::Cancel).ok) << "ended";
}

TEST_F(PrintServiceTest, CancellingAWaitingOrHeldJobEndsItCancelledAndItLeavesTheQueue) {
    const std::uint64_t a = Queue("a.prn", 1), b = Queue("b.prn", 2);
    ASSERT_TRUE(service->Act(b, Action::Hold).ok);
    // Cancel on a waiting job and on a held job ends each at once, with no printing thread
    // involved.
    EXPECT_TRUE(service->Act(a, Action::Cancel).ok);
    EXPECT_TRUE(service->Act(b, Action::Cancel).ok);
    for (const std::uint64_t id : {a, b}) {
        EXPECT_EQ(Outcome(id), JobOutcome::Cancelled);
        EXPECT_FALSE(Live(id));
    }
    // The cancelled jobs are gone from the controller's job list too, not only from the live list.
    EXPECT_TRUE(service->Controller().Jobs().empty());
    ASSERT_EQ(service->EndedCount(), 2u);
    // b was cancelled after a and comes first among the ended jobs.
    EXPECT_EQ(service->EndedJobs({}, 10)[0].id, b);

    const std::uint64_t c = Queue("c.prn", 3);
    service->Start();
    ASSERT_TRUE(Ended(c));
    // Neither cancelled file reaches the driver: only c's height 3 starts.
    EXPECT_EQ(StartedHeights(), std::vector<std::string>{"3"});
}

TEST_F(PrintServiceTest, ReprintQueuesAnEndedJobsFileWithItsCopies) {
    // The next id the service hands out is therefore 101.
    history.SetLastId(100);
    const auto seed = [&](std::uint64_t id, const std::string& name, JobSource source) {
        JobRecord record;
        record.id = id;
        record.name = name;
        record.source = source;
        record.copies = 3;
        record.outcome = JobOutcome::Printed;
        history.Seed(record);
    };
    // Only record 7 points to a file that exists; record 8's file is never written, and record 9
    // is a network job.
    seed(7, PrintFile(dir / "hot/Finished/x.prn", 2), JobSource::HotFolder);
    seed(8, dir / "gone.prn", JobSource::File);
    seed(9, CPrintJob::kNetworkJobPath, JobSource::Network);
    Service().Start();

    const IJobControl::Result again = service->Act(7, Action::Reprint);
    ASSERT_TRUE(again.ok) << again.reason;
    // The reprint is a new job with a new id, not the ended job run again.
    EXPECT_EQ(again.newId, 101u);
    ASSERT_TRUE(Ended(again.newId));
    EXPECT_EQ(Outcome(again.newId), JobOutcome::Printed);
    EXPECT_EQ(history.Find(again.newId)->copies, 3);
    EXPECT_EQ(history.Find(again.newId)->source, JobSource::File);
    // A reprint of a hot-folder job is queued as a plain file job, and its 3 copies of 2 lines
    // start as one print of height 6.
    EXPECT_EQ(StartedHeights(), std::vector<std::string>{"6"}) << "three copies of two lines in one run";

    // The record exists but its file does not, so the id is known and the reason names the missing
    // path.
    const IJobControl::Result gone = service->Act(8, Action::Reprint);
    EXPECT_FALSE(gone.ok);
    EXPECT_FALSE(gone.unknownId);
    EXPECT_NE(gone.reason.find(dir / "gone.prn"), std::string::npos) << gone.reason;
    EXPECT_FALSE(service->Act(9, Action::Reprint).ok);
    // No record has id 55, so the answer flags an unknown id.
    EXPECT_TRUE(service->Act(55, Action::Reprint).unknownId);
}

TEST_F(PrintServiceTest, ANetworkJobIsListedWithItsPeerAndCanOnlyBeCancelled) {
    std::string error;
    ASSERT_TRUE(Service().OpenServer(0, error)) << error;
    const std::uint64_t queued = Queue("a.prn", 1);
    // The queued job is held so the printer is free for the network job, and it must still be
    // listed at the end.
    ASSERT_TRUE(service->Act(queued, Action::Hold).ok);
    service->Start();

    const int client = ConnectToServer();
    ASSERT_GE(client, 0);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&local), &length), 0);
    const std::string network = NetworkJob();
    // Every byte but the last is sent, so the first line can print while the job waits for the
    // rest of its second line.
    ASSERT_EQ(::send(client, network.data(), network.size() - 1, 0), ssize_t(network.size() - 1));

    std::optional<JobRecord> live;
    // Polls until the network job shows exactly one printed line, taking a snapshot of its record
    // at that moment.
    ASSERT_TRUE(WaitFor([&] {
        for (const JobRecord& record : service->LiveJobs())
            if (record.source == JobSource::Network && record.linesPrinted == 1)
                live = record;
        return live.has_value();
    }));
    EXPECT_NE(live->id, queued);
    // The peer is the client's own loopback address and port, as seen by the server.
    EXPECT_EQ(live->peer, "127.0.0.1:" + std::to_string(ntohs(local.sin_port)));
    EXPECT_EQ(live->linesTotal, 2);
    // Hold and Top are refused for a network job; only Cancel applies to it.
    EXPECT_FALSE(service->Act(live->id, Action::Hold).ok);
    EXPECT_FALSE(service->Act(live->id, Action::Top).ok);

    // The last byte completes line two, and the close ends the job's data.
    ASSERT_EQ(::send(client, network.data() + network.size() - 1, 1, 0), 1);
    ::close(client);
    ASSERT_TRUE(Ended(live->id));
    const JobRecord ended = *history.Find(live->id);
    EXPECT_EQ(ended.outcome, JobOutcome::Printed);
    EXPECT_EQ(ended.peer, live->peer);
    EXPECT_EQ(ended.linesPrinted, 2);
    // The held queue job is untouched by the network job.
    EXPECT_EQ(LiveIds(), std::vector<std::uint64_t>{queued}) << "the held queue job stays";
}

// The list is the order the station takes the jobs in: the one printing, then the queue's waiting jobs
// (queued while a hot-folder pass printed, they go before the pass's other files), then the hot folder's
// files, then the held ones.
TEST_F(PrintServiceTest, LiveJobsAreListedInTheOrderTheyPrint) {
    // The write delay (10 ms per line) keeps a.prn printing for at least 300 ms, so the queue
    // actions below land while it prints.
    RecordingDriver::Install(dir.Path(), "printer", {{"WriteDelayMs", "10"}});
    for (const auto& [name, lines] : {std::pair{"a.prn", 30}, {"b.prn", 31}, {"c.prn", 32}})
        PrintFile(dir / "hot/" + name, lines);
    auto& hot = Service(true);
    hot.Start();
    // The hot folder's files print in name order, so the first start is a.prn with height 30.
    ASSERT_TRUE(WaitFor([&] { return StartedHeights().size() == 1; }));
    Queue("q1.prn", 40);
    Queue("q2.prn", 41);
    // h is queued and held at once, so it is listed last.
    ASSERT_TRUE(hot.Act(Queue("h.prn", 42), Action::Hold).ok);
    EXPECT_EQ(LiveNames(),
              (std::vector<std::string>{"a.prn", "q1.prn", "q2.prn", "b.prn", "c.prn", "h.prn"}));
    ASSERT_TRUE(WaitFor([&] { return StartedHeights().size() == 5; }, 20s));
    // Heights 30, 40, 41, 31, 32 are a, q1, q2, b and c; the held h never starts.
    EXPECT_EQ(StartedHeights(), (std::vector<std::string>{"30", "40", "41", "31", "32"}));
    EXPECT_TRUE(WaitFor([&] { return LiveNames() == std::vector<std::string>{"h.prn"}; }));
}

// A network job that waits in its connection while a queue job prints is next: the printer is handed on
// in the order it was asked for, and the monitor thread asks for the next queue job only then.
TEST_F(PrintServiceTest, ANetworkJobWaitingForThePrinterIsListedAndPrintedNext) {
    RecordingDriver::Install(dir.Path(), "printer", {{"WriteDelayMs", "10"}});
    std::string error;
    ASSERT_TRUE(Service().OpenServer(0, error)) << error;
    Queue("first.prn", 60);
    service->Start();
    ASSERT_TRUE(WaitFor([&] { return StartedHeights().size() == 1; }));
    const int client = ConnectToServer();
    ASSERT_GE(client, 0);
    const std::string network = NetworkJob();
    // The whole two-line job is sent, and shutdown tells the server no more data follows.
    ASSERT_EQ(::send(client, network.data(), network.size(), 0), ssize_t(network.size()));
    ::shutdown(client, SHUT_WR); // the whole job: it ends once it has printed
    // Two live entries means the network job has asked for the printer while first.prn prints.
    ASSERT_TRUE(WaitFor([&] { return LiveNames().size() == 2; }));
    // second.prn is queued after the network job asked, so it is listed and printed after it.
    Queue("second.prn", 61);
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"first.prn", "network", "second.prn"}));
    ASSERT_TRUE(WaitFor([&] { return StartedHeights().size() == 3; }, 20s));
    ::close(client);
    // Heights 60, 2, 61 are first.prn, the two network lines and second.prn.
    EXPECT_EQ(StartedHeights(), (std::vector<std::string>{"60", "2", "61"}));
}

TEST_F(PrintServiceTest, PrintingJobsAreCancelledAsTheStopCommandDoes) {
    // 200 lines at 20 ms each keep the job printing for at least 4 s, so the cancel lands mid-job.
    RecordingDriver::Install(dir.Path(), "printer", {{"WriteDelayMs", "20"}});
    const std::uint64_t id = Queue("long.prn", 200);
    service->Start();
    ASSERT_TRUE(WaitFor([&] {
        const auto live = Live(id);
        return live && live->status == CPrintJob::kPrinting && live->linesPrinted > 0;
    }));
    // A printing job can be neither held nor moved.
    EXPECT_FALSE(service->Act(id, Action::Hold).ok);
    EXPECT_FALSE(service->Act(id, Action::Up).ok);
    EXPECT_TRUE(service->Act(id, Action::Cancel).ok);
    ASSERT_TRUE(Ended(id));
    EXPECT_EQ(Outcome(id), JobOutcome::Cancelled);
    // The driver is aborted exactly once, as for the Stop command.
    EXPECT_EQ(Count("AbortPrint"), 1);
    // Some lines printed and not all, so the job really ended partway through.
    EXPECT_GT(history.Find(id)->linesPrinted, 0);
    EXPECT_LT(history.Find(id)->linesPrinted, 200);
}

// A cancel that waits answers with what happened to the job, as the history has it by then: cancelled,
// not ended yet when the wait runs out, or refused when the job reached its end before the cancel reached
// it (the cancel came during the last line's write) or had ended before.
TEST_F(PrintServiceTest, ACancelThatWaitsAnswersWithTheJobsOutcome) {
    // Each line write takes 300 ms, so a cancel or a short wait can land inside a single write.
    RecordingDriver::Install(dir.Path(), "printer", {{"WriteDelayMs", "300"}});
    const std::uint64_t waiting = Queue("waiting.prn", 1);
    // Before Start, the job is still waiting, so the cancel ends it at once as cancelled.
    IJobControl::Result result = service->CancelAndWait(waiting, 5s, {});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.outcome, JobOutcome::Cancelled);
    service->Start();
    // Queues a job of `lines` lines and returns its id once its n-th line is being written (each takes
    // 300 ms); 0 if that does not come.
    const auto queueAndWrite = [&](const std::string& name, int lines, int n) -> std::uint64_t {
        const int before = Count("WriteRipData");
        const std::uint64_t id = Queue(name, lines);
        // The count reaching before + n means the job's n-th write has begun.
        return WaitFor([&] { return Count("WriteRipData") == before + n; }) ? id : 0;
    };

    const std::uint64_t printing = queueAndWrite("long.prn", 200, 2);
    ASSERT_NE(printing, 0u);
    // The second of 200 lines is being written, so the cancel reaches the job before its end.
    result = service->CancelAndWait(printing, 5s, {});
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.outcome, JobOutcome::Cancelled);
    EXPECT_EQ(Outcome(printing), JobOutcome::Cancelled) << "answered before the history had the end";

    // The only line is being written when the cancel comes: the job prints to its end.
    const std::uint64_t last = queueAndWrite("last.prn", 1, 1);
    ASSERT_NE(last, 0u);
    const std::string endedFirst =
        "Job " + std::to_string(last) + " was not cancelled: the job had already ended (printed).";
    // Asked twice, the answer is the same both times: the second time the job has simply ended
    // earlier.
    for (int asked = 0; asked < 2; ++asked) {
        result = service->CancelAndWait(last, 5s, {});
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.unknownId);
        EXPECT_EQ(result.reason, endedFirst) << "asked " << asked + 1 << " times";
    }
    EXPECT_EQ(Outcome(last), JobOutcome::Printed);

    // A wait shorter than the line: asked to end, not ended yet.
    const std::uint64_t slow = queueAndWrite("slow.prn", 2, 1);
    ASSERT_NE(slow, 0u);
    // 50 ms is shorter than one 300 ms write, so the wait runs out: ok, with outcome None.
    result = service->CancelAndWait(slow, 50ms, {});
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.outcome, JobOutcome::None);
    // The request still stands after the wait ends, and the job ends cancelled afterwards.
    ASSERT_TRUE(Ended(slow));
    EXPECT_EQ(Outcome(slow), JobOutcome::Cancelled);

    // An id the service never gave out is flagged as unknown.
    EXPECT_TRUE(service->CancelAndWait(slow + 100, 5s, {}).unknownId);
}

// The white pass is its job's: the same id, nothing but a cancel acts on it, and the cancel puts the
// white-ink settings back at the first pass.
TEST_F(PrintServiceTest, CancellingAJobInItsWhitePassWithdrawsThePass) {
    RecordingDriver::Install(dir.Path(), "printer", {{"WriteDelayMs", "20"}});
    // Turns white mode on, with nu at 1 and Count at 0 before the job.
    CIniFile::WriteStrings(dir / "tyconfig.ini", "UV", {{"nWhiteMode", "1"}, {"nu", "1"}, {"Count", "0"}});
    const std::string eightPlanes("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    // byteperline is 1 but each record has 8 bytes; readers recompute the color from this, so each
    // line carries eight planes.
    WriteFile(dir / "w.prn", test::PrintFileBytes(1, 8, std::vector<std::string>(100, eightPlanes)));
    const auto job = std::make_shared<CPrintJob>(dir / "w.prn", 1);
    Service().Queue(job);
    const std::uint64_t id = job->Id();
    service->Start();
    // A second InitPrinter and more than 102 writes, beyond the 100 lines of one pass, mean the
    // white pass has started writing.
    ASSERT_TRUE(WaitFor([&] { return Count("InitPrinter") == 2 && Count("WriteRipData") > 102; }, 20s));
    // The white pass is listed under the job's id, once.
    EXPECT_EQ(LiveIds(), std::vector<std::uint64_t>{id});
    // nu reads 2 while the white pass prints.
    EXPECT_EQ(CIniFile::ReadInt(dir / "tyconfig.ini", "UV", "nu", -1), 2);
    // Hold and Top are refused during the white pass, as for any printing job.
    EXPECT_FALSE(service->Act(id, Action::Hold).ok);
    EXPECT_FALSE(service->Act(id, Action::Top).ok);
    EXPECT_TRUE(service->Act(id, Action::Cancel).ok);
    ASSERT_TRUE(WaitFor([&] { return Outcome(id) == JobOutcome::Cancelled; }));
    // The settings go back right after the pass has ended, before the next job can start.
    EXPECT_TRUE(WaitFor([&] { return CIniFile::ReadInt(dir / "tyconfig.ini", "UV", "nu", -1) == 1; }));
    // Count is still 0, and no third InitPrinter happened, so no further pass began.
    EXPECT_EQ(CIniFile::ReadInt(dir / "tyconfig.ini", "UV", "Count", -1), 0);
    EXPECT_EQ(Count("InitPrinter"), 2);
    EXPECT_TRUE(LiveIds().empty());
}

TEST_F(PrintServiceTest, HotFolderFilesAreListedInPrintOrderAndAHeldOneWaitsForItsRelease) {
    // Written out of order on purpose; the listing below shows name order.
    for (const char* name : {"c.prn", "a.prn", "b.prn"})
        PrintFile(dir / "hot/" + name, 1);
    auto& hot = Service(true);
    const auto records = hot.LiveJobs();
    ASSERT_EQ(records.size(), 3u);
    std::vector<std::string> names;
    for (const JobRecord& record : records) {
        names.push_back(fs::path(record.name).filename());
        EXPECT_TRUE(record.inHotFolder);
        EXPECT_EQ(record.source, JobSource::HotFolder);
        EXPECT_EQ(record.status, CPrintJob::kWaiting);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.prn", "b.prn", "c.prn"}));
    // A second LiveJobs call returns the same ids, so ids given to hot files hold across listings.
    EXPECT_EQ(LiveIds(), (std::vector<std::uint64_t>{records[0].id, records[1].id, records[2].id}))
        << "the ids stay";
    const std::uint64_t a = records[0].id, b = records[1].id;

    ASSERT_TRUE(hot.Act(b, Action::Hold).ok);
    EXPECT_EQ(Live(b)->status, CPrintJob::kHeld);
    // A hot file waiting in the folder can only be held or released, so Cancel is refused even
    // while it is held.
    EXPECT_FALSE(hot.Act(b, Action::Cancel).ok) << "a waiting file can only be held or released";
    EXPECT_FALSE(hot.Act(a, Action::Release).ok);
    hot.Start();
    // c.prn prints last of the unheld files, so its move to Finished means a is done.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "hot/Finished/c.prn"); }));
    // The pause gives a wrongly started b time to show up before checking that it stayed in place.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(fs::exists(dir / "hot/b.prn"));
    EXPECT_EQ(LiveIds(), std::vector<std::uint64_t>{b});
    EXPECT_EQ(Outcome(a), JobOutcome::Printed) << "the job made for a file keeps the file's id";
    EXPECT_EQ(history.Find(a)->source, JobSource::HotFolder);

    // Releasing b lets the running service pick it up; three starts in all means b printed once.
    ASSERT_TRUE(hot.Act(b, Action::Release).ok);
    ASSERT_TRUE(Ended(b));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(dir / "hot/Finished/b.prn"); })) << "moved once it printed";
    EXPECT_EQ(StartedHeights().size(), 3u);
}

// A file that can never print goes to Error/ with its reason beside it, and its job ends failed with it.
TEST_F(PrintServiceTest, AHotFolderFileThatCanNeverPrintMovesToTheErrorFolder) {
    struct Case {
        const char* name;
        std::string bytes;
        FailureReason reason;
        const char* text;
    };
    // The first file is too short for a header; the second has a header but its only record is one
    // byte against a byteperline of 4.
    const Case cases[] = {
        {"text.prn", "This is a text file.\n", FailureReason::NotAPrintFile,
         "not a print file: shorter than its 48-byte header"},
        {"empty.prn", test::PrintFileBytes(4, 32, {"\x01"}), FailureReason::NoRasterData,
         "the file holds no raster data"},
    };
    for (const Case& c : cases)
        WriteFile(dir / "hot/" + c.name, c.bytes);
    Service(true).Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string moved = dir / "hot/Error/" + c.name;
        // The reason file is written next to the moved file, so its presence means the move is
        // done.
        ASSERT_TRUE(WaitFor([&] { return fs::exists(moved + ".reason.txt"); }));
        EXPECT_EQ(ReadFile(moved), c.bytes);
        // The reason file holds the failure text followed by a newline.
        EXPECT_EQ(ReadFile(moved + ".reason.txt"), std::string(c.text) + "\n");
        EXPECT_FALSE(fs::exists(dir / "hot/" + c.name));
        const auto ended = service->EndedJobs({}, 10);
        const auto record = std::find_if(ended.begin(), ended.end(),
                                         [&](const JobRecord& r) { return r.name == dir / "hot/" + c.name; });
        ASSERT_NE(record, ended.end());
        EXPECT_EQ(record->outcome, JobOutcome::Failed);
        EXPECT_EQ(record->reason, c.reason);
    }
    // No Finished folder appears, so neither file printed.
    EXPECT_FALSE(fs::exists(dir / "hot/Finished"));
    // Two ended jobs, one per file: a file moved to Error/ is not picked up again.
    EXPECT_EQ(service->EndedCount(), 2u) << "nothing is tried again";
}

// A file that cannot print because of the printer stays for its retry; the jobs the refusal empties from
// the queue end failed with the same reason.
TEST_F(PrintServiceTest, AFileThePrinterRefusesStaysAndTheQueueEndsFailedWithTheReason) {
    // The driver's InitPrinter returns 0, so the printer refuses every print.
    RecordingDriver::Install(dir.Path(), "printer", {{"InitPrinter", "0"}});
    const auto job = std::make_shared<CPrintJob>(PrintFile(dir / "held.prn", 1), 1);
    auto& hot = Service(true);
    hot.Queue(job);
    // Held, so the queue job cannot print, yet the refusal still ends it failed.
    ASSERT_TRUE(hot.Act(job->Id(), Action::Hold).ok);
    PrintFile(dir / "hot/x.prn", 2);
    hot.Start();
    // The held queue job ends with the refusal as its reason.
    ASSERT_TRUE(WaitFor([&] { return history.Find(job->Id()).has_value(); }));
    EXPECT_EQ(history.Find(job->Id())->reason, FailureReason::InitRefused);
    std::optional<JobRecord> refused;
    // Polls the ended jobs for the hot file's job, which also ends failed with InitRefused.
    ASSERT_TRUE(WaitFor([&] {
        for (const JobRecord& record : hot.EndedJobs({}, 10))
            if (record.source == JobSource::HotFolder)
                refused = record;
        return refused.has_value();
    }));
    EXPECT_EQ(refused->outcome, JobOutcome::Failed);
    EXPECT_EQ(refused->reason, FailureReason::InitRefused);
    // The pause gives a wrong move time to happen; the file stays for its retry, and neither
    // Error/ nor Finished/ is made.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(fs::exists(dir / "hot/x.prn"));
    EXPECT_FALSE(fs::exists(dir / "hot/Error"));
    EXPECT_FALSE(fs::exists(dir / "hot/Finished"));
}

} // namespace
} // namespace inkora
