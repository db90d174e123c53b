/*
 * Checks CJobListing, which formats job records for a terminal as an aligned table or as JSON.
 * Rows may be called several times, each call returning the text for one batch, and End closes the
 * listing, so a caller can stream jobs and still produce one table or one JSON array. Table
 * columns keep the widest width seen so far, and the constructor's second argument asks for a
 * title line. The fixture loads the English texts from the source tree and fixes the time zone, so
 * the local times in the expected texts hold on any machine.
 */
#include "app/JobListing.h"

#include "shell/LanguageText.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <regex>

namespace inkora {
namespace {

using namespace std::chrono_literals;

// 2026-01-02 03:04:05 UTC
const JobRecord::Time kQueued{1'767'323'045s};

class JobListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The English texts of the source tree, and a zone with an offset, so times show it.
        CLanguageText::SetProcessProgramFolder(test::SourceDir() + "data/");
        // TZ is process-wide, so the caller's value is saved here and restored in TearDown rather
        // than leaking into later tests; tzset makes the C library reread it after each change. In
        // POSIX form CET-1 is one hour east of UTC, which is why kQueued's 03:04:05 UTC shows as
        // 04:04:05+01:00.
        const char* zone = std::getenv("TZ");
        m_savedZone = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "CET-1", 1);
        ::tzset();
    }
    // Puts TZ back as it was found, or removes it if it was unset, then calls tzset again so later
    // local-time conversions use it.
    void TearDown() override {
        if (m_savedZone)
            ::setenv("TZ", m_savedZone->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    static std::vector<JobRecord> Records() {
        // A hot-folder job a quarter through: 250 of 1000 lines gives the 25% the tests expect;
        // its name holds a blank and a tab.
        JobRecord printing;
        printing.id = 12;
        printing.source = JobSource::HotFolder;
        printing.name = "/hot/a blank\tand a tab.prn";
        printing.copies = 2;
        printing.status = 2;
        printing.queued = kQueued;
        printing.linesPrinted = 250;
        printing.linesTotal = 1000;
        printing.linesPerSecond = 50;
        printing.secondsLeft = 15;
        // A failed network job whose copies are left at their default, shown as 1, and whose end
        // is 90 s after queueing, so it shows 04:05:35 against the queue time's 04:04:05.
        JobRecord failed;
        failed.id = 7;
        failed.source = JobSource::Network;
        failed.peer = "10.0.0.9:40100";
        failed.name = "网络接口打印任务";
        failed.status = 8;
        failed.outcome = JobOutcome::Failed;
        failed.reason = FailureReason::ClientClosed;
        failed.queued = kQueued;
        failed.ended = kQueued + 90s;
        return {printing, failed};
    }

    // A table line's fields, split where two or more blanks separate them.
    static std::vector<std::string> Fields(const std::string& line) {
        // Two or more blanks separate fields, so a value with single blanks such as "hot folder"
        // stays one field; the -1 asks the token iterator for the text between matches.
        static const std::regex separator(" {2,}");
        return {std::sregex_token_iterator(line.begin(), line.end(), separator, -1),
                std::sregex_token_iterator()};
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Each line is cut before its newline; after the loop start must equal the text's size,
        // which fails when the last line lacks a newline.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()); // every line ends
        return lines;
    }

private:
    std::optional<std::string> m_savedZone;
};

TEST_F(JobListingTest, TheTableHasOneJobALineIdFirstInAlignedColumns) {
    // No title line, so the two lines are the two jobs, written by Rows with nothing more from
    // End.
    CJobListing listing(CJobListing::Format::Table, false);
    std::string text = listing.Rows(Records());
    text += listing.End();
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 2u);
    // The name's tab is escaped, so it can neither split the line nor pass for a separator.
    EXPECT_EQ(Fields(lines[0]),
              (std::vector<std::string>{"12", "Printing", "hot folder", "/hot/a blank\\tand a tab.prn", "2",
                                        "25%", "2026-01-02T04:04:05+01:00", "-"}));
    EXPECT_EQ(
        Fields(lines[1]),
        (std::vector<std::string>{"7", "Failed: the network client closed before all of its data had arrived",
                                  "network 10.0.0.9:40100", "网络接口打印任务", "1", "-",
                                  "2026-01-02T04:04:05+01:00", "2026-01-02T04:05:35+01:00"}));
    // Aligned: the source column starts at the same terminal column on both lines.
    const auto sourceColumn = [](const std::string& line, const std::string& source) {
        // DisplayWidth counts terminal columns rather than bytes, so two lines align when their
        // prefixes up to the source field have equal widths.
        return CJobListing::DisplayWidth(line.substr(0, line.find(source)));
    };
    EXPECT_EQ(sourceColumn(lines[0], "hot folder"), sourceColumn(lines[1], "network 10."));
}

TEST_F(JobListingTest, ColumnsWidenWithLaterBatchesAndNeverNarrow) {
    // With a title; only the first batch carries it, so later batches start directly with their
    // job line.
    CJobListing listing(CJobListing::Format::Table, true);
    JobRecord a = Records()[0];
    a.name = "/a.prn";
    JobRecord wide = a;
    wide.name = "/a-much-longer-name-than-before.prn";
    const auto first = Lines(listing.Rows({a}));
    const auto second = Lines(listing.Rows({wide}));
    const auto third = Lines(listing.Rows({a}));
    ASSERT_EQ(first.size(), 2u); // the title line, then the job
    EXPECT_EQ(Fields(first[0])[0], "ID");
    EXPECT_EQ(Fields(first[0]).size(), 8u);
    // Copies is 2 with a column gap on each side; adding 2 skips the gap's blanks to the digit.
    // first[1] is the job after the title, while second[0] and third[0] are jobs of batches
    // without one.
    const auto copiesAt = [](const std::string& line) { return line.find("  2  ") + 2; };
    // The longer name widens the name column and pushes copies right; the third batch's short name
    // keeps that wider column.
    EXPECT_GT(copiesAt(second[0]), copiesAt(first[1]));
    EXPECT_EQ(copiesAt(third[0]), copiesAt(second[0]));
    // The rows were already written, so End adds nothing to a titled table either.
    EXPECT_EQ(listing.End(), "");
}

TEST_F(JobListingTest, AnEmptyTableIsNothingOrTheTitleLine) {
    // With no rows and no title End gives nothing; with a title it gives that one line.
    EXPECT_EQ(CJobListing(CJobListing::Format::Table, false).End(), "");
    CJobListing titled(CJobListing::Format::Table, true);
    EXPECT_EQ(Lines(titled.End()).size(), 1u);
}

TEST_F(JobListingTest, JsonIsAnArrayOfJobsWithRawAndShownValues) {
    CJobListing listing(CJobListing::Format::Json, false);
    const auto records = Records();
    // Two batches and End must together parse as one array of two objects.
    std::string text = listing.Rows({records[0]});
    text += listing.Rows({records[1]});
    text += listing.End();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
    const QJsonArray jobs = document.array();
    ASSERT_EQ(jobs.size(), 2);
    const QJsonObject printing = jobs[0].toObject();
    EXPECT_EQ(printing["id"].toInteger(), 12);
    // In JSON the name keeps its tab as the character itself, unlike the table's visible escape.
    EXPECT_EQ(printing["name"].toString().toStdString(), records[0].name); // unescaped
    EXPECT_EQ(printing["state"].toString(), "Printing");
    EXPECT_EQ(printing["source"].toString(), "hotfolder");
    EXPECT_EQ(printing["progress"].toInt(), 25);
    EXPECT_EQ(printing["secondsLeft"].toInt(), 15);
    EXPECT_TRUE(printing["outcome"].isNull());
    EXPECT_TRUE(printing["ended"].isNull());
    EXPECT_EQ(printing["queued"].toString(), "2026-01-02T04:04:05+01:00");
    const QJsonObject failed = jobs[1].toObject();
    EXPECT_EQ(failed["outcome"].toString(), "failed");
    EXPECT_EQ(failed["reason"].toString(), "the network client closed before all of its data had arrived");
    EXPECT_EQ(failed["peer"].toString(), "10.0.0.9:40100");
    EXPECT_TRUE(failed["progress"].isNull());

    CJobListing empty(CJobListing::Format::Json, false);
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(empty.End())).isArray());
}

// A name's control characters reach the terminal as escapes in either format; JSON still reads back the name.
TEST_F(JobListingTest, ControlCharactersInANameAreEscapedInTableAndJson) {
    JobRecord record = Records()[0];
    // The literal is split because a hex escape takes every hex digit that follows it, so "\x9b0"
    // would be read as one escape.
    record.name = "/hot/\x1b[2J\x7f\xc2\x9b"
                  "0m.prn";
    const std::string table = CJobListing(CJobListing::Format::Table, false).Rows({record});
    EXPECT_NE(table.find("/hot/\\x1b[2J\\x7f\\u009b0m.prn"), std::string::npos) << table;
    CJobListing listing(CJobListing::Format::Json, false);
    std::string json = listing.Rows({record});
    json += listing.End();
    // None of the raw bytes may reach the JSON text, yet parsing it must give back the name
    // unchanged.
    for (const std::string raw : {"\x1b", "\x7f", "\xc2\x9b"})
        EXPECT_EQ(json.find(raw), std::string::npos) << json;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
    ASSERT_EQ(document.array().size(), 1);
    EXPECT_EQ(document.array()[0].toObject()["name"].toString().toStdString(), record.name);
}

// Scripts read these exact texts: the keys in alphabetical order, whole numbers without a fraction (the rate
// of a job that does not print is 0), absent values as null, one job a line.
TEST_F(JobListingTest, JsonTextIsStable) {
    auto records = Records();
    // A fractional rate keeps its fraction, while whole numbers such as 50 print without one.
    records[1].linesPerSecond = 12.5;
    CJobListing listing(CJobListing::Format::Json, false);
    std::string text = listing.Rows(records);
    text += listing.End();
    // One object per line, each but the last followed by a comma, between a "[" line and a "]"
    // line; the failed job shows copies 1 and null progress and secondsLeft.
    EXPECT_EQ(
        text,
        "[\n"
        R"({"copies":2,"ended":null,"id":12,"inHotFolder":false,"linesPerSecond":50,"linesPrinted":250,)"
        R"("linesTotal":1000,"name":"/hot/a blank\tand a tab.prn","outcome":null,"peer":null,)"
        R"("progress":25,"queued":"2026-01-02T04:04:05+01:00","reason":null,"secondsLeft":15,)"
        R"("source":"hotfolder","started":null,"state":"Printing","status":2},)"
        "\n"
        R"({"copies":1,"ended":"2026-01-02T04:05:35+01:00","id":7,"inHotFolder":false,)"
        R"("linesPerSecond":12.5,"linesPrinted":0,"linesTotal":0,"name":"网络接口打印任务",)"
        R"("outcome":"failed","peer":"10.0.0.9:40100","progress":null,"queued":"2026-01-02T04:04:05+01:00",)"
        R"("reason":"the network client closed before all of its data had arrived","secondsLeft":null,)"
        R"("source":"network","started":null,)"
        R"("state":"Failed: the network client closed before all of its data had arrived","status":8})"
        "\n]\n");
}

TEST_F(JobListingTest, WideCharactersCountTwoColumns) {
    // Four wide characters give 8 columns; the accented letter takes more than one byte but one
    // column.
    EXPECT_EQ(CJobListing::DisplayWidth("abc"), 3u);
    EXPECT_EQ(CJobListing::DisplayWidth("输出结束"), 8u);
    EXPECT_EQ(CJobListing::DisplayWidth("é"), 1u);
    // A default-constructed time gives empty text rather than a local time.
    EXPECT_EQ(CJobListing::LocalTime(JobRecord::Time()), "");
}

} // namespace
} // namespace inkora
