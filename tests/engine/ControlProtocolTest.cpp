/*
 * Checks that CControlProtocol's line encoding of job records, requests and status lines decodes
 * back to the same values, and that malformed lines are refused. Each encoder returns one
 * '\n'-terminated line while the decoders take the line without it, so every round trip strips
 * that end first. Records travel as tab-separated fields, which is why the refusal test edits
 * single fields by counting tabs.
 */
#include "engine/ControlProtocol.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

using Action = IJobControl::Action;
using Request = CControlProtocol::Request;
using Status = CControlProtocol::Status;
using namespace std::chrono_literals;

// A record at the edges of every field: the largest 64-bit id, a name full of tabs, newlines,
// backslashes, control and non-ASCII bytes, and large counts and times.
JobRecord AwkwardRecord() {
    JobRecord r;
    // 2^64 - 1, the largest id a 64-bit field can carry.
    r.id = 18'446'744'073'709'551'615ull;
    r.source = JobSource::Network;
    r.peer = "192.168.7.20:50123";
    r.name = "/hot/a\tb\nPrinted\t1\\n\x1b[2J\x01\x7f\xc2\x9b\xff"
             "打印.prn"; // lines, fields, terminal
    r.copies = 3;
    r.status = 8;
    r.outcome = JobOutcome::Failed;
    r.reason = FailureReason::ClientIdle;
    r.queued = JobRecord::Time(1'765'600'000'123ms);
    r.started = JobRecord::Time(1'765'600'001'000ms);
    r.ended = JobRecord::Time(1'765'600'099'999ms);
    r.linesPrinted = 1'234'567'890'123;
    r.linesTotal = 9'876'543'210'000;
    r.linesPerSecond = 412.625;
    r.secondsLeft = 86'400;
    return r;
}

// Field-by-field comparison, so a failure names the field that did not survive; inHotFolder is
// compared too, though AwkwardRecord leaves it at its default.
void ExpectSame(const JobRecord& a, const JobRecord& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.peer, b.peer);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.copies, b.copies);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.inHotFolder, b.inHotFolder);
    EXPECT_EQ(a.outcome, b.outcome);
    EXPECT_EQ(a.reason, b.reason);
    EXPECT_EQ(a.queued, b.queued);
    EXPECT_EQ(a.started, b.started);
    EXPECT_EQ(a.ended, b.ended);
    EXPECT_EQ(a.linesPrinted, b.linesPrinted);
    EXPECT_EQ(a.linesTotal, b.linesTotal);
    EXPECT_EQ(a.linesPerSecond, b.linesPerSecond);
    EXPECT_EQ(a.secondsLeft, b.secondsLeft);
}

// Fails the test if the encoder's line does not end in '\n', then removes that end for the
// decoder.
std::string WithoutLineEnd(std::string line) {
    EXPECT_EQ(line.back(), '\n');
    line.pop_back();
    return line;
}

// A second, plain record with a true inHotFolder checks the ordinary case beside the awkward one.
TEST(ControlProtocolTest, ARecordKeepsEveryFieldAndStaysOneLine) {
    JobRecord waiting;
    waiting.id = 7;
    waiting.source = JobSource::HotFolder;
    waiting.name = "/hot/next.prn";
    waiting.status = 0;
    waiting.inHotFolder = true;
    for (const JobRecord& record : {AwkwardRecord(), waiting}) {
        const std::string line = CControlProtocol::EncodeRecord(record);
        // The only '\n' is the final one, so tabs and newlines in the name are escaped rather than
        // written raw.
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        // The control and high bytes from the name must also appear only in escaped form.
        EXPECT_EQ(line.find_first_of("\x1b\x01\x7f\xff"), std::string::npos) << line;
        const auto decoded = CControlProtocol::DecodeRecord(WithoutLineEnd(line));
        ASSERT_TRUE(decoded) << line;
        ExpectSame(*decoded, record);
    }
}

TEST(ControlProtocolTest, ALineThatIsNotARecordIsRefused) {
    const std::string good = WithoutLineEnd(CControlProtocol::EncodeRecord(AwkwardRecord()));
    // Replaces the tab-separated field at a zero-based index: it skips index tabs to find the
    // field's start and ends at the next tab, or at the line's end for the last field.
    const auto replaceField = [&](std::size_t index, const std::string& value) {
        std::string line = good;
        std::size_t start = 0;
        for (std::size_t i = 0; i < index; ++i)
            start = line.find('\t', start) + 1;
        const std::size_t end = line.find('\t', start);
        return line.replace(start, end == std::string::npos ? std::string::npos : end - start, value);
    };
    // Besides bad values, an empty line, one field too many and the last field missing must each
    // be refused.
    const std::string bad[] = {
        "",
        good + "\textra",
        good.substr(0, good.rfind('\t')),
        replaceField(0, "-1"),
        replaceField(0, "18446744073709551616"), // above 64 bits
        replaceField(1, "fax"),
        replaceField(3, "a\\qb"), // not an escape of ours
        replaceField(5, "10"),    // no such status
        replaceField(6, "2"),
        replaceField(7, "lost"),
        replaceField(8, "-3"),
        replaceField(9, "-1"),                   // before the epoch
        replaceField(11, "9999999999999999999"), // past any clock
        replaceField(14, "fast"),
        replaceField(4, " 3"),
    };
    for (const std::string& line : bad)
        EXPECT_FALSE(CControlProtocol::DecodeRecord(line)) << line;
}

// The largest id gives the longest action request, which still has to fit within kMaxRequest.
TEST(ControlProtocolTest, RequestsRoundTripAndAnythingElseIsRefused) {
    std::vector<Request> requests = {Request::Jobs(false), Request::Jobs(true)};
    for (const Action action : {Action::Cancel, Action::Hold, Action::Release, Action::Up, Action::Down,
                                Action::Top, Action::Reprint})
        requests.push_back(Request::Act(18'446'744'073'709'551'615ull, action));
    for (const Request& request : requests) {
        const std::string line = CControlProtocol::EncodeRequest(request);
        EXPECT_LE(line.size(), CControlProtocol::kMaxRequest);
        const auto decoded = CControlProtocol::DecodeRequest(WithoutLineEnd(line));
        ASSERT_TRUE(decoded) << line;
        EXPECT_EQ(decoded->list, request.list);
        EXPECT_EQ(decoded->all, request.all);
        // Action and id are compared only for action requests; a list request does not carry them.
        if (!request.list) {
            EXPECT_EQ(decoded->action, request.action);
            EXPECT_EQ(decoded->id, request.id);
        }
    }
    // Refused forms: wrong case, doubled or trailing spaces, a carriage return, a missing, signed,
    // hex, non-numeric, extra or 65-bit id, and an unknown verb.
    for (const char* line :
         {"", "JOBS", "jobs  all", "jobs all ", "jobs\r", "cancel", "cancel ", "cancel x", "cancel -1",
          "cancel +1", "cancel  1", "cancel 1 2", "cancel 18446744073709551616", "print 3", "hold 0x10"})
        EXPECT_FALSE(CControlProtocol::DecodeRequest(line)) << line;
}

// Reasons may be empty or hold a newline and a tab, yet each status must still come out as one
// line and decode to the same reason.
TEST(ControlProtocolTest, StatusLinesCarryTheirReasonOnOneLine) {
    const std::pair<Status, std::string> cases[] = {
        {Status::Ok, ""},
        {Status::Ok, "504"},
        {Status::Unknown, "no job has the id 12"},
        {Status::Refused, "a printing job\ncannot be held\t(12)"},
        {Status::Bad, ""},
        {Status::Denied, "only the same user"},
    };
    for (const auto& [status, reason] : cases) {
        const std::string line = CControlProtocol::EncodeStatus(status, reason);
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        const auto decoded = CControlProtocol::DecodeStatus(WithoutLineEnd(line));
        ASSERT_TRUE(decoded) << line;
        EXPECT_EQ(decoded->first, status);
        EXPECT_EQ(decoded->second, reason);
    }
    // Refused: an empty line, an uppercase word, an unknown word, and a reason with an escape the
    // protocol does not define.
    for (const char* line : {"", "OK", "unknown", "maybe so", "refused a\\zb"})
        EXPECT_FALSE(CControlProtocol::DecodeStatus(line)) << line;
}

} // namespace
} // namespace inkora
