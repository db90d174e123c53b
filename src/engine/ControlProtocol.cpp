/*
 * Turns control requests, status lines and job records into single text lines and back.
 * Enumerations travel as fixed names from the tables below and numbers as decimal text. Times
 * travel as milliseconds since the clock's epoch, and free text goes through ConsoleField and
 * ReadConsoleField. Decoding refuses anything that is not the shape encoding writes (unknown
 * names, characters after a number, a wrong field count, values out of range) by returning
 * nullopt.
 */
#include "engine/ControlProtocol.h"

#include "shell/ConsoleField.h"

#include <charconv>
#include <chrono>
#include <type_traits>
#include <vector>

namespace inkora {

namespace {

using Action = IJobControl::Action;
using Status = CControlProtocol::Status;

// Each table is searched in order, both ways, so names must be unique. A value missing from a
// table encodes as an empty name, which its decoder refuses.
constexpr std::pair<Action, std::string_view> kActions[] = {
    {Action::Cancel, "cancel"}, {Action::Hold, "hold"}, {Action::Release, "release"}, {Action::Up, "up"},
    {Action::Down, "down"},     {Action::Top, "top"},   {Action::Reprint, "reprint"},
};

constexpr std::pair<Status, std::string_view> kStatuses[] = {
    {Status::Ok, "ok"},   {Status::Unknown, "unknown"}, {Status::Refused, "refused"},
    {Status::Bad, "bad"}, {Status::Denied, "denied"},   {Status::Failed, "failed"},
};

constexpr std::pair<JobSource, std::string_view> kSources[] = {
    {JobSource::File, "file"},
    {JobSource::HotFolder, "hotfolder"},
    {JobSource::Network, "network"},
    {JobSource::CommandLine, "commandline"},
};

// A job with no outcome yet is written "-", so the field is never empty.
constexpr std::pair<JobOutcome, std::string_view> kOutcomes[] = {
    {JobOutcome::None, "-"},
    {JobOutcome::Printed, "printed"},
    {JobOutcome::Cancelled, "cancelled"},
    {JobOutcome::Failed, "failed"},
};

constexpr int kLastStatus = 9; // CPrintJob::kPreprocessing
constexpr int kReasonLimit = 256;
constexpr std::int64_t kLastMillisecond = 253'402'300'799'999; // the end of the year 9999

template <typename Value, std::size_t N>
std::string_view NameOf(const std::pair<Value, std::string_view> (&table)[N], Value value) {
    for (const auto& [v, name] : table)
        if (v == value)
            return name;
    return {};
}

template <typename Value, std::size_t N>
std::optional<Value> ValueOf(const std::pair<Value, std::string_view> (&table)[N], std::string_view name) {
    for (const auto& [v, n] : table)
        if (n == name)
            return v;
    return std::nullopt;
}

// Empty text and trailing characters are refused: "" and "12x" both fail. A value beyond the
// type's range fails with result_out_of_range.
template <typename Number> bool ParseNumber(std::string_view text, Number& out) {
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

template <typename Number> void AppendNumber(std::string& line, Number value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // On a conversion error nothing is appended, which leaves an empty field.
    line.append(buffer, ec == std::errc() ? end : buffer);
}

std::int64_t Milliseconds(JobRecord::Time time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Converting back gives whole milliseconds, the precision the encoder wrote.
JobRecord::Time FromMilliseconds(std::int64_t ms) {
    return JobRecord::Time(
        std::chrono::duration_cast<JobRecord::Time::duration>(std::chrono::milliseconds(ms)));
}

// Empty fields are kept: "a\t\tb" gives "a", "" and "b", and a line with no tab gives one field,
// so DecodeRecord's count test sees every tab.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace

std::string_view CControlProtocol::ActionName(IJobControl::Action action) {
    return NameOf(kActions, action);
}

std::string_view CControlProtocol::SourceName(JobSource source) {
    return NameOf(kSources, source);
}

std::string_view CControlProtocol::OutcomeName(JobOutcome outcome) {
    return NameOf(kOutcomes, outcome);
}

std::string CControlProtocol::EncodeRequest(const Request& request) {
    // The line ends in a newline, but DecodeRequest compares without one, so the reader must strip
    // it first.
    if (request.list)
        return request.all ? "jobs all\n" : "jobs\n";
    std::string line(ActionName(request.action));
    line += ' ';
    // Example: Hold of job 42 gives "hold 42\n".
    AppendNumber(line, request.id);
    return line + '\n';
}

std::optional<CControlProtocol::Request> CControlProtocol::DecodeRequest(std::string_view line) {
    if (line == "jobs")
        return Request::Jobs(false);
    if (line == "jobs all")
        return Request::Jobs(true);
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const auto action = ValueOf(kActions, line.substr(0, blank));
    std::uint64_t id = 0;
    // Digits only: from_chars would take no sign, but a leading "+" or blank must not slip through either.
    const std::string_view number = line.substr(blank + 1);
    // Examples: "cancel 7" is accepted, while "cancel +7", "cancel  7", "cancel 7x" and an id
    // beyond 64 bits are refused.
    if (!action || number.empty() || number.front() < '0' || number.front() > '9' || !ParseNumber(number, id))
        return std::nullopt;
    return Request::Act(id, *action);
}

std::string CControlProtocol::OkText(IJobControl::Action action, const IJobControl::Result& result) {
    // A reprint answers with the new job's id, for example "43", and a cancel with how the job
    // ended. Any other ok carries no text.
    if (action == Action::Reprint && result.newId != 0)
        return std::to_string(result.newId);
    if (action == Action::Cancel && result.outcome != JobOutcome::None)
        return std::string(OutcomeName(result.outcome));
    return {};
}

std::string CControlProtocol::EncodeStatus(Status status, std::string_view text) {
    std::string line(NameOf(kStatuses, status));
    // A non-ok status always gets the blank, even with empty text, because DecodeStatus refuses a
    // non-ok line without one. An ok with no text is just "ok\n".
    if (status != Status::Ok || !text.empty()) {
        line += ' ';
        line += ConsoleField(text);
    }
    return line + '\n';
}

std::optional<std::pair<CControlProtocol::Status, std::string>>
CControlProtocol::DecodeStatus(std::string_view line) {
    const std::size_t blank = line.find(' ');
    const auto status = ValueOf(kStatuses, line.substr(0, blank));
    // Only ok may come without a text.
    if (!status || (*status != Status::Ok && blank == std::string_view::npos))
        return std::nullopt;
    if (blank == std::string_view::npos)
        return std::pair{Status::Ok, std::string()};
    auto text = ReadConsoleField(line.substr(blank + 1));
    if (!text)
        return std::nullopt;
    return std::pair{*status, std::move(*text)};
}

std::string CControlProtocol::EncodeRecord(const JobRecord& r) {
    std::string line;
    line.reserve(96 + r.name.size() + r.peer.size());
    const auto field = [&line](auto value) {
        if (!line.empty())
            line += '\t';
        // Strings go through ConsoleField; every other value is written as a number.
        if constexpr (std::is_convertible_v<decltype(value), std::string_view>)
            line += ConsoleField(value);
        else
            AppendNumber(line, value);
    };
    // The sixteen fields are written in the order DecodeRecord reads them by index. A field added
    // or moved must change both places and the count there.
    field(r.id);
    field(SourceName(r.source));
    field(std::string_view(r.peer));
    field(std::string_view(r.name));
    field(r.copies);
    field(r.status);
    // The flag goes as 1 or 0, and the decoder accepts nothing else.
    field(r.inHotFolder ? 1 : 0);
    field(OutcomeName(r.outcome));
    field(int(r.reason));
    // A time at the clock's epoch is written as 0, the low end of the range the decoder accepts.
    field(Milliseconds(r.queued));
    field(Milliseconds(r.started));
    field(Milliseconds(r.ended));
    field(r.linesPrinted);
    field(r.linesTotal);
    field(r.linesPerSecond);
    field(r.secondsLeft);
    return line + '\n';
}

std::optional<JobRecord> CControlProtocol::DecodeRecord(std::string_view line) {
    const std::vector<std::string_view> f = SplitTabs(line);
    // Sixteen fields means exactly fifteen tabs; a line with a field more or less is refused
    // whole.
    if (f.size() != 16)
        return std::nullopt;
    JobRecord r;
    const auto source = ValueOf(kSources, f[1]);
    auto peer = ReadConsoleField(f[2]);
    auto name = ReadConsoleField(f[3]);
    const auto outcome = ValueOf(kOutcomes, f[7]);
    int inHotFolder = 0;
    int reason = 0;
    std::int64_t queued = 0;
    std::int64_t started = 0;
    std::int64_t ended = 0;
    if (!source || !peer || !name || !outcome || !ParseNumber(f[0], r.id) || !ParseNumber(f[4], r.copies) ||
        !ParseNumber(f[5], r.status) || !ParseNumber(f[6], inHotFolder) || !ParseNumber(f[8], reason) ||
        !ParseNumber(f[9], queued) || !ParseNumber(f[10], started) || !ParseNumber(f[11], ended) ||
        !ParseNumber(f[12], r.linesPrinted) || !ParseNumber(f[13], r.linesTotal) ||
        !ParseNumber(f[14], r.linesPerSecond) || !ParseNumber(f[15], r.secondsLeft))
        return std::nullopt;
    // Parsing alone admits any value of each type. These checks narrow the status to 0 through
    // kLastStatus, the flag to 0 or 1, the reason to 0 through 255, and each time to 0 through
    // kLastMillisecond.
    const auto isTime = [](std::int64_t ms) { return ms >= 0 && ms <= kLastMillisecond; };
    if (r.status < 0 || r.status > kLastStatus || (inHotFolder != 0 && inHotFolder != 1) || reason < 0 ||
        reason >= kReasonLimit || !isTime(queued) || !isTime(started) || !isTime(ended))
        return std::nullopt;
    r.source = *source;
    r.peer = std::move(*peer);
    r.name = std::move(*name);
    r.inHotFolder = inHotFolder == 1;
    r.outcome = *outcome;
    r.reason = FailureReason(reason);
    r.queued = FromMilliseconds(queued);
    r.started = FromMilliseconds(started);
    r.ended = FromMilliseconds(ended);
    return r;
}

} // namespace inkora
