#pragma once

#include "engine/JobControl.h"
#include "engine/JobRecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inkora {

// The control socket's text protocol, shared by CControlServer and CControlClient. One request per
// connection, one line of at most kMaxRequest bytes ending in "\n":
//   jobs           the jobs that have not ended
//   jobs all       the same, then the ended jobs newest first
//   ACTION ID      ACTION one of cancel, hold, release, up, down, top, reprint; ID the job's decimal id
// The reply starts with a status line: "ok" (to a reprint "ok" and the new job's id; to a cancel "ok
// cancelled" once the job ended cancelled, "ok" alone while it has not ended yet; to a jobs request "ok"
// and, while the station takes no jobs, why), or a word and a reason for the operator:
//   unknown REASON    no job has that id
//   refused REASON    the job cannot take that action (a cancelled job that printed or failed first too)
//   bad REASON        the request was too long, malformed or did not arrive in time
//   denied REASON     the peer is not the user the instance runs as
//   failed REASON     the instance could not read its jobs (its job history)
// After "ok" to a jobs request come the records, one a line, then the line "end" (so a reply cut short is
// told from a short list), or in its place a status line other than "ok" when the list could not be
// completed. A record is 16 fields separated by tabs: id, source (file, hotfolder, network,
// commandline), peer, name, copies, status, in hot folder (0/1), outcome (-, printed, cancelled, failed),
// reason (the FailureReason's number), queued, started, ended (milliseconds since the epoch, 0: not yet),
// lines printed, lines in all, lines per second, seconds left. Every field and reason is escaped as
// ConsoleField escapes it, so a name with tabs or line breaks cannot break a line.
class CControlProtocol {
public:
    static constexpr std::size_t kMaxRequest = 64;
    static constexpr std::string_view kEnd = "end";

    struct Request {
        bool list = true; // jobs; else action on id
        bool all = false; // with list: the ended jobs too
        IJobControl::Action action = IJobControl::Action::Cancel;
        std::uint64_t id = 0;

        static Request Jobs(bool all) { return {true, all, IJobControl::Action::Cancel, 0}; }
        static Request Act(std::uint64_t id, IJobControl::Action action) {
            return {false, false, action, id};
        }
    };

    enum class Status { Ok, Unknown, Refused, Bad, Denied, Failed };

    // The request's line, with its "\n".
    static std::string EncodeRequest(const Request& request);
    // line without its "\n"; nullopt when it is not a request.
    static std::optional<Request> DecodeRequest(std::string_view line);

    // What follows "ok" in the reply to an action: the new job's id after a reprint, the outcome after a
    // cancel whose job has ended; empty otherwise.
    static std::string OkText(IJobControl::Action action, const IJobControl::Result& result);

    // The status line, with its "\n": the status's word, then text unless it is empty for Ok.
    static std::string EncodeStatus(Status status, std::string_view text = {});
    // line without its "\n"; nullopt when it is not a status line.
    static std::optional<std::pair<Status, std::string>> DecodeStatus(std::string_view line);

    // The record's line, with its "\n".
    static std::string EncodeRecord(const JobRecord& record);
    // line without its "\n"; nullopt when it is not a record.
    static std::optional<JobRecord> DecodeRecord(std::string_view line);

    // The words of the protocol: of an action ("cancel", "hold", ...), a source ("file", "hotfolder",
    // "network", "commandline") and an outcome ("-", "printed", "cancelled", "failed").
    static std::string_view ActionName(IJobControl::Action action);
    static std::string_view SourceName(JobSource source);
    static std::string_view OutcomeName(JobOutcome outcome);
};

} // namespace inkora
