#pragma once

#include "engine/JobOutcome.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inkora {

// Where a job came from.
enum class JobSource { File, HotFolder, Network, CommandLine };

// Stable names of the sources for files and scripts ("file", "hotfolder", "network", "commandline"), never
// translated; FromKey gives nullopt for a name this version does not know.
std::string_view JobSourceKey(JobSource source);
std::optional<JobSource> JobSourceFromKey(std::string_view key);

// One job of the station as the queue view, the control socket and the history see it: a copy of what
// is known about the job at one moment, safe to hand to any thread. A file waiting in the hot folder is a
// record too (inHotFolder), before any job exists for it.
struct JobRecord {
    using Time = std::chrono::system_clock::time_point; // the epoch: not yet

    std::uint64_t id = 0; // stable for the life of the history; 0: none assigned
    JobSource source = JobSource::File;
    std::string peer; // a network job's client, "address:port"; empty for the other sources
    std::string name; // the print file's path, or the network job's name
    int copies = 1;
    int status = 1;           // the job's status value (CPrintJob::kHeld ... kPreprocessing)
    bool inHotFolder = false; // a file waiting in the hot folder; status 0 when held there, 1 otherwise
    bool inHand = false;      // live: taken by the station for the printer (only the job list says so)
    JobOutcome outcome = JobOutcome::None;
    FailureReason reason = FailureReason::None;
    Time queued{};
    Time started{};
    Time ended{};
    std::int64_t linesPrinted = 0; // over all copies so far
    std::int64_t linesTotal = 0;   // over all copies; 0 while unknown
    double linesPerSecond = 0;     // while printing
    std::int64_t secondsLeft = -1; // while printing; -1 while unknown

    bool HasEnded() const { return outcome != JobOutcome::None; }
    bool operator==(const JobRecord&) const = default;
};

// Where an ended job stands among the ended ones, which are listed latest to end first (ties: the higher
// id first), that is by this key descending. A page of ended jobs is asked for after the key of the last
// job of the page before: jobs that end meanwhile go above it, so no job is skipped or shown twice.
struct EndedKey {
    JobRecord::Time ended{};
    std::uint64_t id = 0;

    static EndedKey Of(const JobRecord& record) { return {record.ended, record.id}; }
    auto operator<=>(const EndedKey&) const = default;
};

// The record's state as the job list shows it, in the current language: the status text, or for an ended
// job its outcome, a failure followed by ": " and its reason.
std::string JobStateText(const JobRecord& record);

} // namespace inkora
