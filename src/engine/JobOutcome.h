#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inkora {

// How an ended job went: the one list that the job list, the headless service, the command line and the
// history show. Printed: every copy reached the end; cancelled: by the operator or by a signal; failed:
// for a reason below. A job that has not ended has no outcome.
enum class JobOutcome { None, Printed, Cancelled, Failed };

// Why a job failed.
enum class FailureReason {
    None,
    DriverRefusedLine,  // WriteRipData returned an error
    FileEnded,          // the print file ended before its last line
    FileChanged,        // the print file changed while it printed
    ClientClosed,       // a network client closed before all of its raster data had arrived
    ClientIdle,         // a network client completed no line within the idle limit
    NotAPrintFile,      // the file is not a print file
    InitRefused,        // InitPrinter returned 0
    StartRefused,       // StartPrint returned 0
    NoRasterData,       // the file holds no complete line of raster data
    NoDriverLibrary,    // the printer driver library cannot be loaded
    WhitePassWithdrawn, // a white-ink second pass found its file gone, replaced or unprintable
    Unreadable,         // the file cannot be opened or read
    TooLarge,           // a tiled line or the header is too large for the driver with this layout
    Interrupted,        // the station stopped (or was killed) before the job ended
    FileGone,           // the print file no longer existed when the job was to start
};

// The reason's text in the current language (section "REASON" of the language file); empty for None.
std::string FailureReasonText(FailureReason reason);

// Stable names for files and scripts (the job history, machine-readable listings): never translated and never
// renumbered, so a stored job reads back the same after the enums grow. "none" for None; empty only for a
// number that is no value. FromKey gives nullopt for a name this version does not know.
std::string_view JobOutcomeKey(JobOutcome outcome);
std::optional<JobOutcome> JobOutcomeFromKey(std::string_view key);
std::string_view FailureReasonKey(FailureReason reason);
std::optional<FailureReason> FailureReasonFromKey(std::string_view key);

} // namespace inkora
