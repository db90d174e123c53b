#pragma once

#include "engine/JobRecord.h"

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace inkora {

// The running instance's jobs as `inkora --jobs` prints them, either as a table, one job a line with its
// id first and the columns id, state, source, name, copies, progress, queued and ended separated by at
// least two blanks, or as a JSON array for scripts. Rows come in batches so a long history is printed as
// it arrives: the table's columns widen to the widest row seen so far and never narrow. Times are ISO 8601
// local time with the offset from UTC; texts come from the language file, the words the window's queue tab
// uses (section "QUEUE") and the job list's status texts, looked up once per kind of row. Main thread only.
class CJobListing {
public:
    enum class Format { Table, Json };

    // header: the table starts with a line of column titles (for a terminal; scripts get jobs only).
    CJobListing(Format format, bool header);

    // The text for the next batch of records.
    std::string Rows(const std::vector<JobRecord>& records);
    // The text that closes the listing (the JSON array's end; nothing for the table).
    std::string End();

    // time as ISO 8601 local time, e.g. "2026-12-13T09:30:05+01:00"; empty for the epoch (not yet).
    static std::string LocalTime(JobRecord::Time time);
    // Columns a text takes on a terminal: East Asian wide characters take two.
    static std::size_t DisplayWidth(const std::string& text);

private:
    static constexpr std::size_t kColumns = 8;
    using Row = std::vector<std::string>;

    Row Cells(const JobRecord& record);
    std::string Table(const std::vector<Row>& rows);
    std::string Json(const JobRecord& record);
    const std::string& StateText(const JobRecord& record);
    std::string SourceText(const JobRecord& record);

    Format m_format;
    bool m_header;
    bool m_started = false;
    std::size_t m_count = 0;
    std::vector<std::size_t> m_widths = std::vector<std::size_t>(kColumns, 0);
    std::map<std::pair<int, int>, std::string> m_stateTexts; // by (outcome or status, reason)
    std::map<JobSource, std::string> m_sourceTexts;
};

} // namespace inkora
