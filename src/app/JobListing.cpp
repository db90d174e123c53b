#include "JobListing.h"

#include "engine/ControlProtocol.h"
#include "shell/ConsoleField.h"
#include "shell/LanguageText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string_view>

namespace inkora {

namespace {

using JsonValue = nlohmann::json;

JsonValue TextOrNull(const std::string& text) {
    return text.empty() ? JsonValue() : JsonValue(text);
}

// A whole number as an integer ("0", not "0.0", while a job does not print), any other number as the
// shortest decimal that reads back the same; not a number and infinity as null.
JsonValue Number(double value) {
    constexpr double kExact = 9007199254740992.0; // 2^53: every whole number up to it is a double
    if (std::trunc(value) == value && std::fabs(value) <= kExact)
        return JsonValue(std::int64_t(value));
    return JsonValue(value);
}

// The percentage of the job's lines handed to the driver; -1 when the total is not known.
int Percent(const JobRecord& record) {
    if (record.linesTotal > 0)
        return int(std::clamp<std::int64_t>(record.linesPrinted * 100 / record.linesTotal, 0, 100));
    return record.outcome == JobOutcome::Printed ? 100 : -1;
}

// East Asian wide and fullwidth ranges (Unicode's EastAsianWidth W and F), which terminals draw two
// columns wide.
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// JSON lets DEL and the C1 controls stand raw in a string; written as \u escapes instead (the same text to
// a parser), a name cannot drive the terminal that shows the listing. The JSON is valid UTF-8, so a 0xC2
// byte always leads a character.
std::string WithoutRawControls(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
        if (c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", c == 0x7F ? unsigned(c) : unsigned(next));
            out += escape;
            i += c == 0x7F ? 0 : 1;
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

CJobListing::CJobListing(Format format, bool header) : m_format(format), m_header(header) {}

std::string CJobListing::LocalTime(JobRecord::Time time) {
    if (time == JobRecord::Time())
        return {};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (!::localtime_r(&seconds, &local))
        return {};
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string result(text, n);
    // strftime writes the offset as +hhmm; ISO 8601's extended form, like the date and time, has +hh:mm.
    if (result.size() >= 5)
        result.insert(result.size() - 2, ":");
    return result;
}

std::size_t CJobListing::DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        width += IsWide(c) ? 2 : 1;
        i += length;
    }
    return width;
}

const std::string& CJobListing::StateText(const JobRecord& record) {
    const std::pair<int, int> key = record.HasEnded()
                                        ? std::pair(100 + int(record.outcome), int(record.reason))
                                        : std::pair(record.status, 0);
    auto it = m_stateTexts.find(key);
    if (it == m_stateTexts.end())
        it = m_stateTexts.emplace(key, JobStateText(record)).first;
    return it->second;
}

std::string CJobListing::SourceText(const JobRecord& record) {
    auto it = m_sourceTexts.find(record.source);
    if (it == m_sourceTexts.end()) {
        std::string text;
        switch (record.source) {
        case JobSource::File:
            text = GetLanguageText("QUEUE", "SourceFile", "file");
            break;
        case JobSource::HotFolder:
            text = GetLanguageText("QUEUE", "SourceHotFolder", "hot folder");
            break;
        case JobSource::Network:
            text = GetLanguageText("QUEUE", "SourceNetwork", "network %1");
            break;
        case JobSource::CommandLine:
            text = GetLanguageText("QUEUE", "SourceCommandLine", "command line");
            break;
        }
        it = m_sourceTexts.emplace(record.source, std::move(text)).first;
    }
    return FormatText(it->second, {record.peer});
}

CJobListing::Row CJobListing::Cells(const JobRecord& record) {
    const int percent = Percent(record);
    const std::string queued = LocalTime(record.queued);
    const std::string ended = LocalTime(record.ended);
    return {std::to_string(record.id),        ConsoleField(StateText(record)),
            ConsoleField(SourceText(record)), ConsoleField(record.name),
            std::to_string(record.copies),    percent < 0 ? "-" : std::to_string(percent) + "%",
            queued.empty() ? "-" : queued,    ended.empty() ? "-" : ended};
}

std::string CJobListing::Table(const std::vector<Row>& rows) {
    for (const Row& row : rows)
        for (std::size_t c = 0; c < kColumns; ++c)
            m_widths[c] = std::max(m_widths[c], DisplayWidth(row[c]));
    std::string text;
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < kColumns; ++c) {
            text += row[c];
            if (c + 1 < kColumns)
                text.append(m_widths[c] - DisplayWidth(row[c]) + 2, ' ');
        }
        text += '\n';
    }
    return text;
}

std::string CJobListing::Json(const JobRecord& record) {
    const int percent = Percent(record);
    // The object's keys come out in alphabetical order, as scripts reading earlier listings saw them.
    const JsonValue object = {
        {"id", record.id},
        {"state", StateText(record)},
        {"status", record.status},
        {"outcome", record.HasEnded() ? JsonValue(std::string(CControlProtocol::OutcomeName(record.outcome)))
                                      : JsonValue()},
        {"reason", TextOrNull(FailureReasonText(record.reason))},
        {"source", std::string(CControlProtocol::SourceName(record.source))},
        {"peer", TextOrNull(record.peer)},
        {"name", record.name},
        {"copies", record.copies},
        {"inHotFolder", record.inHotFolder},
        {"linesPrinted", record.linesPrinted},
        {"linesTotal", record.linesTotal},
        {"progress", percent < 0 ? JsonValue() : JsonValue(percent)},
        {"linesPerSecond", Number(record.linesPerSecond)},
        {"secondsLeft", record.secondsLeft < 0 ? JsonValue() : JsonValue(record.secondsLeft)},
        {"queued", TextOrNull(LocalTime(record.queued))},
        {"started", TextOrNull(LocalTime(record.started))},
        {"ended", TextOrNull(LocalTime(record.ended))},
    };
    // A name need not be valid UTF-8 (file names are bytes): its invalid sequences become U+FFFD.
    return WithoutRawControls(object.dump(-1, ' ', false, JsonValue::error_handler_t::replace));
}

std::string CJobListing::Rows(const std::vector<JobRecord>& records) {
    std::string text;
    if (m_format == Format::Json) {
        if (!m_started)
            text = "[";
        for (const JobRecord& record : records)
            text += (m_count++ ? ",\n" : "\n") + Json(record);
        m_started = true;
        return text;
    }
    std::vector<Row> rows;
    rows.reserve(records.size() + 1);
    if (!m_started && m_header)
        rows.push_back(
            {GetLanguageText("QUEUE", "Id", "ID"), GetLanguageText("QUEUE", "State", "State"),
             GetLanguageText("QUEUE", "Source", "Source"), GetLanguageText("QUEUE", "Name", "Name"),
             GetLanguageText("QUEUE", "Copies", "Copies"), GetLanguageText("QUEUE", "Progress", "Progress"),
             GetLanguageText("QUEUE", "Queued", "Queued"), GetLanguageText("QUEUE", "Ended", "Ended")});
    m_started = true;
    for (const JobRecord& record : records)
        rows.push_back(Cells(record));
    m_count += records.size();
    return Table(rows);
}

std::string CJobListing::End() {
    if (m_format == Format::Table)
        return m_started ? std::string() : Rows({});
    return (m_started ? std::string() : std::string("[")) + (m_count ? "\n]\n" : "]\n");
}

} // namespace inkora
