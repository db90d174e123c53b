#pragma once

#include "engine/JobRecord.h"

#include <optional>

namespace inkora {

// What an operator, a script or a view can ask of one job.
enum class JobAction { Cancel, Hold, Release, Up, Down, Top, Reprint, Pause, Resume };

// The part a job plays at one moment, which alone decides what it can be asked: the service refuses by it
// and the views offer by it, so they never disagree. New kinds of jobs get a role of their own.
enum class JobRole {
    Printing,       // on the printer (or about to be, past its start)
    Paused,         // on the printer, paused
    NextForPrinter, // a queue or hot-folder job the station took: it waits only for the printer to be free
    WaitingInQueue, // waits its turn in the queue
    HeldInQueue,    // held in the queue: skipped until released
    Network,        // a network job not printing yet: it waits in its connection, not in the queue
    WaitingFile,    // a file waiting in the hot folder, no job yet
    HeldFile,       // a file held in the hot folder
    Ended,          // printed, cancelled or failed
};

JobRole RoleOf(const JobRecord& record);

// Why a job cannot take an action: the key of the text in section SERVICE of the language files and its
// English fallback. %1 is the job's id (a hot-folder file's path), %2 its name.
struct JobRefusal {
    const char* key;
    const char* fallback;
};

// Why the job cannot take the action now; nullopt when it can. fileKept: the job's print file is still
// there, which a reprint needs. A move that finds no waiting job to pass is not refused: it changes nothing.
std::optional<JobRefusal> RefusalOf(const JobRecord& record, JobAction action, bool fileKept);

// What a view knows that the record does not: the waiting queue jobs around the row, and the print file.
struct JobPlace {
    bool waitingAbove = false; // a waiting queue job goes before it
    bool waitingBelow = false; // and after it
    bool fileKept = false;     // its print file is there
};

// Whether a view offers the action: the job can take it, and a move has a waiting queue job to pass.
bool Offers(const JobRecord& record, JobAction action, const JobPlace& place);

} // namespace inkora
