// The control socket end to end inside one process: CControlServer on a fake IJobControl, asked by
// CControlClient and by raw sockets that misbehave.
#include "engine/ControlServer.h"

#include "engine/ControlAddress.h"
#include "engine/ControlClient.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace inkora {
namespace {

using namespace std::chrono_literals;
using Action = IJobControl::Action;
using Status = CControlProtocol::Status;
using Outcome = CControlClient::Outcome;
namespace fs = std::filesystem;

// Live jobs 1..live, ended jobs from live + ended down to live + 1 (newest first), and a record of the
// actions asked for. Job 2 cannot take any action. A cancelled job ends cancelled at once, except job 3,
// which does not end: its cancel waits out its limit or the stop.
class FakeJobControl : public IJobControl {
public:
    FakeJobControl(std::size_t live, std::size_t ended) {
        for (std::size_t i = 1; i <= live; ++i)
            m_live.push_back(Record(i, false));
        for (std::size_t i = live + ended; i > live; --i)
            m_ended.push_back(Record(i, true));
    }
    static JobRecord Record(std::uint64_t id, bool ended) {
        JobRecord r;
        r.id = id;
        r.source = ended ? JobSource::Network : JobSource::HotFolder;
        r.name = "/hot/job\t" + std::to_string(id) + "\n.prn";
        r.status = ended ? 6 : 1;
        r.outcome = ended ? JobOutcome::Printed : JobOutcome::None;
        return r;
    }

    std::vector<JobRecord> LiveJobs() const override {
        std::lock_guard lock(m_mutex);
        ++m_lists;
        return m_live;
    }
    std::vector<JobRecord> EndedJobs(const std::optional<EndedKey>& after, std::size_t limit) const override {
        std::lock_guard lock(m_mutex);
        if (after && m_failReadsAfterFirstPage) {
            ++m_readFailures.count;
            m_readFailures.reason = "database disk image is malformed";
            return {};
        }
        const auto first = after ? std::find_if(m_ended.begin(), m_ended.end(),
                                                [&](const JobRecord& r) { return EndedKey::Of(r) < *after; })
                                 : m_ended.begin();
        return {first, first + std::ptrdiff_t(std::min(limit, std::size_t(m_ended.end() - first)))};
    }
    std::size_t EndedCount() const override {
        std::lock_guard lock(m_mutex);
        return m_ended.size();
    }
    HistoryReadFailures EndedReadFailures() const override {
        std::lock_guard lock(m_mutex);
        return m_readFailures;
    }
    // From now on the history cannot be read beyond its first page, as when it is damaged there.
    void FailReadsAfterFirstPage() {
        std::lock_guard lock(m_mutex);
        m_failReadsAfterFirstPage = true;
    }
    Result Act(std::uint64_t id, Action action) override {
        std::lock_guard lock(m_mutex);
        m_actions.emplace_back(id, action);
        if (id == 2)
            return {false, false, "job 2 is printing and cannot be held"};
        if (id > m_live.size() + m_ended.size())
            return {false, true, "no job has the id " + std::to_string(id)};
        return {true, false, "", action == Action::Reprint ? 500 + id : 0};
    }
    Result CancelAndWait(std::uint64_t id, std::chrono::milliseconds limit, std::stop_token stop) override {
        Result result = Act(id, Action::Cancel);
        if (id != 3) {
            result.outcome = result.ok ? JobOutcome::Cancelled : JobOutcome::None;
            return result;
        }
        std::unique_lock lock(m_mutex);
        m_neverEnds.wait_for(lock, stop, limit, [] { return false; });
        return result;
    }
    // The newest live job ends after every other: it joins the history's front, as it does while a list is
    // paged.
    void EndNewestLiveJob() {
        std::lock_guard lock(m_mutex);
        JobRecord record = Record(m_live.back().id, true);
        record.ended += std::chrono::seconds(1);
        m_ended.insert(m_ended.begin(), record);
    }
    std::vector<std::pair<std::uint64_t, Action>> Actions() const {
        std::lock_guard lock(m_mutex);
        return m_actions;
    }
    int Lists() const {
        std::lock_guard lock(m_mutex);
        return m_lists;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_neverEnds;
    std::vector<JobRecord> m_live;
    std::vector<JobRecord> m_ended;
    std::vector<std::pair<std::uint64_t, Action>> m_actions;
    mutable int m_lists = 0;
    bool m_failReadsAfterFirstPage = false;
    mutable HistoryReadFailures m_readFailures;
};

// Connects to path; -1 when that fails.
int ConnectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        text.append(buffer, std::size_t(n));
    return text;
}

// Sends bytes on a fresh connection and returns the whole reply.
std::string Exchange(const std::string& path, const std::string& bytes) {
    const int fd = ConnectTo(path);
    EXPECT_GE(fd, 0);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string reply = ReadAll(fd);
    ::close(fd);
    return reply;
}

class ControlServerTest : public ::testing::Test {
protected:
    std::unique_ptr<CControlServer>
    StartServer(IJobControl& control, const std::string& folder,
                CControlServer::Limits limits = CControlServer::kDefaultLimits) {
        auto server = std::make_unique<CControlServer>(control, folder, limits);
        std::string error;
        EXPECT_TRUE(server->Open(error)) << error;
        server->Start();
        return server;
    }
    // The records of a list, or nullopt when the client got no "ok" and full list.
    std::optional<std::vector<JobRecord>> List(const std::string& folder, bool all) {
        std::vector<JobRecord> records;
        CControlClient::Reply reply;
        std::string error;
        const Outcome outcome = CControlClient(folder, 5s)
                                    .Ask(
                                        CControlProtocol::Request::Jobs(all),
                                        [&](const JobRecord& r) { records.push_back(r); }, reply, error);
        if (outcome != Outcome::Replied || reply.status != Status::Ok)
            return std::nullopt;
        return records;
    }
    std::pair<Outcome, CControlClient::Reply> Act(const std::string& folder, std::uint64_t id,
                                                  Action action) {
        CControlClient::Reply reply;
        std::string error;
        const Outcome outcome =
            CControlClient(folder, 5s)
                .Ask(
                    CControlProtocol::Request::Act(id, action), [](const JobRecord&) {}, reply, error);
        return {outcome, reply};
    }

    test::TempDir folder;
};

TEST_F(ControlServerTest, ListsTheLiveJobsThenTheHistoryInPagesEachJobOnce) {
    FakeJobControl control(3, 2 * CControlServer::kPage + 17);
    control.EndNewestLiveJob(); // job 3 is in both lists at once, as when it ends between the two questions
    const auto server = StartServer(control, folder.Path());
    EXPECT_EQ(server->Path(), folder / CControlAddress::kFileName);
    struct stat st {};
    ASSERT_EQ(::stat(server->Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto live = List(folder.Path(), false);
    ASSERT_TRUE(live);
    ASSERT_EQ(live->size(), 3u);
    EXPECT_EQ((*live)[0].name, "/hot/job\t1\n.prn");
    EXPECT_EQ((*live)[2].id, 3u);

    const auto all = List(folder.Path(), true);
    ASSERT_TRUE(all);
    const std::size_t ended = 2 * CControlServer::kPage + 17;
    ASSERT_EQ(all->size(), 3 + ended);
    for (std::size_t i = 0; i < all->size(); ++i) {
        // 1, 2, 3 live; then 3 + ended down to 4 (job 3 not again)
        const std::uint64_t expected = i < 3 ? i + 1 : 3 + ended - (i - 3);
        ASSERT_EQ((*all)[i].id, expected) << i;
    }
    EXPECT_EQ((*all)[3].outcome, JobOutcome::Printed);
}

TEST_F(ControlServerTest, ActionsReachTheJobsAndRefusalsCarryTheirKindAndReason) {
    FakeJobControl control(3, 2);
    const auto server = StartServer(control, folder.Path());
    const Action actions[] = {Action::Cancel, Action::Hold, Action::Release, Action::Up,
                              Action::Down,   Action::Top,  Action::Reprint};
    for (const Action action : actions) {
        const auto [outcome, reply] = Act(folder.Path(), 4, action);
        EXPECT_EQ(outcome, Outcome::Replied);
        EXPECT_EQ(reply.status, Status::Ok);
        // The new job's id; the cancelled job's outcome.
        EXPECT_EQ(reply.text, action == Action::Reprint  ? "504"
                              : action == Action::Cancel ? "cancelled"
                                                         : "");
    }
    const auto [refusedOutcome, refused] = Act(folder.Path(), 2, Action::Hold);
    EXPECT_EQ(refusedOutcome, Outcome::Replied);
    EXPECT_EQ(refused.status, Status::Refused);
    EXPECT_EQ(refused.text, "job 2 is printing and cannot be held");
    const auto [unknownOutcome, unknown] = Act(folder.Path(), 99, Action::Cancel);
    EXPECT_EQ(unknownOutcome, Outcome::Replied);
    EXPECT_EQ(unknown.status, Status::Unknown);
    EXPECT_EQ(unknown.text, "no job has the id 99");

    const auto done = control.Actions();
    ASSERT_EQ(done.size(), std::size(actions) + 2);
    for (std::size_t i = 0; i < std::size(actions); ++i)
        EXPECT_EQ(done[i], std::pair(std::uint64_t(4), actions[i]));
}

// Garbage, an oversized request, a request cut short, a silent client and one that reads nothing of a long
// reply are each refused or dropped, and the next client is served as if nothing happened.
TEST_F(ControlServerTest, MisbehavingClientsAreRefusedAndTheNextOneIsServed) {
    FakeJobControl control(1, 100'000);
    const auto server = StartServer(control, folder.Path(), {200ms, 300ms, 5s});
    const std::string path = server->Path();
    const std::string garbage[] = {
        "hello\n",
        std::string("jobs\0all\n", 9),
        "cancel 1 2\n",
        std::string(100'000, 'x'),
        std::string(CControlProtocol::kMaxRequest, ' ') + "jobs\n",
        std::string("\xff\xfe\x00\x01\n", 5),
    };
    for (const std::string& bytes : garbage) {
        const std::string reply = Exchange(path, bytes);
        EXPECT_EQ(reply.substr(0, 4), "bad ") << bytes.substr(0, 20);
        EXPECT_EQ(reply.find('\n'), reply.size() - 1); // one status line, no records
    }
    EXPECT_EQ(control.Lists(), 0);
    EXPECT_TRUE(control.Actions().empty());

    // Cut short: the client closes its side before the line end.
    int fd = ConnectTo(path);
    ::send(fd, "jobs", 4, 0);
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(ReadAll(fd).substr(0, 4), "bad ");
    ::close(fd);

    // Silent: refused once the request limit has passed, not before.
    fd = ConnectTo(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadAll(fd).substr(0, 4), "bad ");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);
    ::close(fd);

    // Reads nothing of a reply far larger than the socket buffers: dropped after the stall limit.
    fd = ConnectTo(path);
    ::send(fd, "jobs all\n", 9, 0);
    ASSERT_TRUE(test::WaitFor([&] { return control.Lists() == 1; }));
    const auto listed = List(folder.Path(), false); // served beside the stalled one
    ::close(fd);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 1u);
}

// Clients are served side by side: silent ones and one that reads nothing of a long reply cost the next
// nothing, not even the request limit the silent ones still have.
TEST_F(ControlServerTest, SilentAndStalledClientsDoNotHoldTheNextOne) {
    FakeJobControl control(1, 100'000);
    const auto server = StartServer(control, folder.Path());
    std::vector<int> held;
    for (int i = 0; i < 16; ++i)
        held.push_back(ConnectTo(server->Path()));
    held.push_back(ConnectTo(server->Path()));
    ::send(held.back(), "jobs all\n", 9, 0);
    ASSERT_TRUE(test::WaitFor([&] { return control.Lists() == 1; }));

    std::vector<JobRecord> records;
    CControlClient::Reply reply;
    std::string error;
    EXPECT_EQ(CControlClient(folder.Path(), CControlServer::kDefaultLimits.request)
                  .Ask(
                      CControlProtocol::Request::Jobs(false),
                      [&](const JobRecord& r) { records.push_back(r); }, reply, error),
              Outcome::Replied)
        << error;
    EXPECT_EQ(records.size(), 1u);
    for (const int fd : held)
        ::close(fd);
}

// With every slot taken the next client waits in the backlog, and is served once a slot frees; Stop ends
// the waiting connections at once rather than after their limits.
TEST_F(ControlServerTest, BeyondTheMostClientsTheNextWaitsForAFreeSlot) {
    FakeJobControl control(1, 0);
    auto server = StartServer(control, folder.Path(), {60s, 60s, 5s});
    std::vector<int> silent;
    for (std::ptrdiff_t i = 0; i < CControlServer::kMaxClients; ++i)
        silent.push_back(ConnectTo(server->Path()));
    const int next = ConnectTo(server->Path());
    ASSERT_GE(next, 0);
    const timeval limit{5, 0}; // a reply that never comes fails the test instead of holding it
    ::setsockopt(next, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::send(next, "jobs\n", 5, 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(control.Lists(), 0) << "served beyond the most clients at once";

    ::close(silent.back()); // its connection ends (the request is cut short) and frees its slot
    silent.pop_back();
    EXPECT_EQ(ReadAll(next),
              "ok\n" + CControlProtocol::EncodeRecord(FakeJobControl::Record(1, false)) + "end\n");
    ::close(next);

    const auto start = std::chrono::steady_clock::now();
    server->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "Stop waited for the silent clients";
    for (const int fd : silent) {
        EXPECT_EQ(ReadAll(fd), "") << "closed without a reply";
        ::close(fd);
    }
}

// A cancel is answered with how the job ended: "cancelled" once it ended so, nothing more while it has not
// ended when the wait runs out. Stop does not wait for a cancel that waits.
TEST_F(ControlServerTest, ACancelIsAnsweredWithTheJobsOutcome) {
    FakeJobControl control(3, 0);
    auto server = StartServer(control, folder.Path(), {2s, 10s, 200ms});
    const auto [outcome, cancelled] = Act(folder.Path(), 1, Action::Cancel);
    EXPECT_EQ(outcome, Outcome::Replied);
    EXPECT_EQ(cancelled.status, Status::Ok);
    EXPECT_EQ(cancelled.text, "cancelled");
    const auto [pendingOutcome, pending] = Act(folder.Path(), 3, Action::Cancel);
    EXPECT_EQ(pendingOutcome, Outcome::Replied);
    EXPECT_EQ(pending.status, Status::Ok);
    EXPECT_EQ(pending.text, "") << "not ended within the limit";
    const auto [refusedOutcome, refused] = Act(folder.Path(), 2, Action::Cancel);
    EXPECT_EQ(refused.status, Status::Refused);

    server->Stop();
    server = StartServer(control, folder.Path(), {2s, 10s, 60s});
    std::thread asker([&] { Act(folder.Path(), 3, Action::Cancel); });
    ASSERT_TRUE(test::WaitFor([&] { return control.Actions().size() == 4; }));
    const auto start = std::chrono::steady_clock::now();
    server->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "Stop waited for the job's outcome";
    asker.join();
}

// An instance that turns a client away (another user's) writes its reason and closes without reading the
// request, often before it is sent: the client reports that reason, not the failed send.
TEST_F(ControlServerTest, AReasonWrittenBeforeTheRequestReachesTheClient) {
    struct Case {
        std::string written;
        Outcome outcome;
        const char* said; // in the reason, or in the error for a failure
    };
    const Case cases[] = {
        {CControlProtocol::EncodeStatus(Status::Denied, "only the user the instance runs as"),
         Outcome::Replied, "only the user the instance runs as"},
        {"", Outcome::Failed, "cannot send the request"},
    };
    for (const Case& c : cases) {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ASSERT_EQ(::write(ends[1], c.written.data(), c.written.size()), ssize_t(c.written.size()));
        ::close(ends[1]);
        CControlClient::Reply reply;
        std::string error;
        EXPECT_EQ(CControlClient(folder.Path(), 5s)
                      .Exchange(ends[0], CControlProtocol::Request::Jobs(false), {}, reply, error),
                  c.outcome);
        const std::string& said = c.outcome == Outcome::Replied ? reply.text : error;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.outcome == Outcome::Replied) {
            EXPECT_EQ(reply.status, Status::Denied);
        }
        ::close(ends[0]);
    }
}

TEST_F(ControlServerTest, NoInstanceIsToldApartFromAFailure) {
    CControlClient::Reply reply;
    std::string error;
    EXPECT_EQ(CControlClient(folder.Path()).Ask(CControlProtocol::Request::Jobs(false), {}, reply, error),
              Outcome::NoInstance);
    // A server that stopped removes its socket.
    FakeJobControl control(1, 0);
    auto server = StartServer(control, folder.Path());
    ASSERT_TRUE(List(folder.Path(), false));
    server->Stop();
    EXPECT_FALSE(fs::exists(folder / CControlAddress::kFileName));
    EXPECT_EQ(CControlClient(folder.Path()).Ask(CControlProtocol::Request::Jobs(false), {}, reply, error),
              Outcome::NoInstance);
}

// A killed instance leaves its socket file behind; the next start replaces it. A socket someone answers
// on, or a file that is not a socket, is left alone.
TEST_F(ControlServerTest, AStaleSocketIsReplacedALiveOneAndOtherFilesAreNot) {
    const std::string path = folder / CControlAddress::kFileName;
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(stale); // bound, never listened: connecting is refused, as after a kill
    }
    FakeJobControl control(2, 0);
    const auto server = StartServer(control, folder.Path());
    ASSERT_TRUE(List(folder.Path(), false));

    CControlServer second(control, folder.Path());
    std::string error;
    EXPECT_FALSE(second.Open(error));
    EXPECT_NE(error.find("answers"), std::string::npos) << error;
    EXPECT_TRUE(List(folder.Path(), false)); // the first still serves

    test::TempDir other;
    test::WriteFile(other / CControlAddress::kFileName, "keep me");
    CControlServer third(control, other.Path());
    EXPECT_FALSE(third.Open(error));
    EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
    EXPECT_EQ(test::ReadFile(other / CControlAddress::kFileName), "keep me");
}

// A program folder whose path does not fit a socket address gets its socket in the runtime folder, under
// a name both ends derive from the folder, however the folder was named.
TEST_F(ControlServerTest, ALongProgramFolderPathFallsBackToTheRuntimeFolder) {
    std::string deep = folder.Path();
    while (deep.size() < 120)
        deep += "a-rather-long-folder-name/";
    fs::create_directories(deep);
    test::TempDir runtime;
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    FakeJobControl control(2, 0);
    {
        const auto server = StartServer(control, deep);
        EXPECT_EQ(server->Path().rfind(runtime / "inkora-control-", 0), 0u) << server->Path();
        EXPECT_TRUE(CControlAddress::Fits(server->Path()));
        const auto listed =
            List(deep + "../" + fs::path(deep).parent_path().filename().string() + "/", false);
        ASSERT_TRUE(listed); // the same folder by another path
        EXPECT_EQ(listed->size(), 2u);
    }

    // Without XDG_RUNTIME_DIR: /tmp/inkora-UID, made for the user alone.
    ::unsetenv("XDG_RUNTIME_DIR");
    {
        const auto server = StartServer(control, deep);
        const std::string expected = "/tmp/inkora-" + std::to_string(::geteuid()) + "/inkora-control-";
        EXPECT_EQ(server->Path().rfind(expected, 0), 0u) << server->Path();
        struct stat st {};
        ASSERT_EQ(::stat(fs::path(server->Path()).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_TRUE(List(deep, false));
    }
    if (before)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// The socket file's mode is only the first fence: a peer of another user that gets through it (here the
// mode is opened up on purpose) is still refused by its credentials.
TEST_F(ControlServerTest, AnotherUserIsRefusedByItsCredentials) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    FakeJobControl control(2, 0);
    const auto server = StartServer(control, folder.Path());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(server->Path().c_str(), 0666), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", server->Path().c_str());

    // The child does only system calls: the parent has threads.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        ::send(fd, "jobs\n", 5, MSG_NOSIGNAL);
        char reply[7] = {};
        ssize_t got = 0;
        for (ssize_t n; got < 7 && (n = ::recv(fd, reply + got, std::size_t(7 - got), 0)) > 0;)
            got += n;
        ::_exit(got == 7 && std::memcmp(reply, "denied ", 7) == 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(control.Lists(), 0);
    EXPECT_TRUE(List(folder.Path(), false)); // the owner still is served
}

// A history that fails to read part of the list answers with the reason, never with a short list that
// looks complete; the live jobs alone are still listed.
TEST_F(ControlServerTest, AListTheHistoryCouldNotReadFailsWithTheReason) {
    FakeJobControl control(2, CControlServer::kPage + 5);
    control.FailReadsAfterFirstPage();
    const auto server = StartServer(control, folder.Path());
    std::size_t received = 0;
    CControlClient::Reply reply;
    std::string error;
    const Outcome outcome =
        CControlClient(folder.Path(), 5s)
            .Ask(
                CControlProtocol::Request::Jobs(true), [&](const JobRecord&) { ++received; }, reply, error);
    ASSERT_EQ(outcome, Outcome::Replied) << error;
    EXPECT_EQ(reply.status, Status::Failed);
    EXPECT_NE(reply.text.find("database disk image is malformed"), std::string::npos) << reply.text;
    EXPECT_LE(received, 2 + CControlServer::kPage);
    const auto live = List(folder.Path(), false);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->size(), 2u);
}

} // namespace
} // namespace inkora
