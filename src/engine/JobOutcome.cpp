/*
 * Gives job outcomes and failure reasons their stored names and their operator texts. Each key
 * function maps every enumerator to a fixed string; each FromKey function reverses it by handing
 * that key function to EnumFromKey. FailureReasonText looks each reason up by the same name that
 * FailureReasonKey gives it, with the English text as the fallback argument.
 */
#include "engine/JobOutcome.h"

#include "engine/EnumKey.h"
#include "shell/LanguageText.h"

namespace inkora {

std::string_view JobOutcomeKey(JobOutcome outcome) {
    switch (outcome) {
    case JobOutcome::None:
        return "none";
    case JobOutcome::Printed:
        return "printed";
    case JobOutcome::Cancelled:
        return "cancelled";
    case JobOutcome::Failed:
        return "failed";
    }
    // Reached only for a number outside the enumerators, which gets the empty key.
    return {};
}

std::optional<JobOutcome> JobOutcomeFromKey(std::string_view key) {
    // The reverse lookup is driven by JobOutcomeKey itself, so a value named there needs no second
    // table here.
    return EnumFromKey(&JobOutcomeKey, key);
}

// A reason's key is also the key of its text in the language files.
std::string_view FailureReasonKey(FailureReason reason) {
    // Keys spell the enumerator names exactly, except None, which is "none" in lower case like the
    // outcome keys.
    switch (reason) {
    case FailureReason::None:
        return "none";
    case FailureReason::DriverRefusedLine:
        return "DriverRefusedLine";
    case FailureReason::FileEnded:
        return "FileEnded";
    case FailureReason::FileChanged:
        return "FileChanged";
    case FailureReason::ClientClosed:
        return "ClientClosed";
    case FailureReason::ClientIdle:
        return "ClientIdle";
    case FailureReason::NotAPrintFile:
        return "NotAPrintFile";
    case FailureReason::InitRefused:
        return "InitRefused";
    case FailureReason::StartRefused:
        return "StartRefused";
    case FailureReason::NoRasterData:
        return "NoRasterData";
    case FailureReason::NoDriverLibrary:
        return "NoDriverLibrary";
    case FailureReason::WhitePassWithdrawn:
        return "WhitePassWithdrawn";
    case FailureReason::Unreadable:
        return "Unreadable";
    case FailureReason::TooLarge:
        return "TooLarge";
    case FailureReason::Interrupted:
        return "Interrupted";
    case FailureReason::FileGone:
        return "FileGone";
    }
    return {};
}

// Parses through FailureReasonKey, so a new reason only needs a case in that switch to read back.
std::optional<FailureReason> FailureReasonFromKey(std::string_view key) {
    return EnumFromKey(&FailureReasonKey, key);
}

std::string FailureReasonText(FailureReason reason) {
    switch (reason) {
    case FailureReason::None:
        // No lookup for None: a job without a failure has no reason text.
        return {};
    case FailureReason::DriverRefusedLine:
        // Where the failure comes from a driver call, the fallback text names that call in
        // parentheses, so the operator can match it to the driver's own reports.
        return GetLanguageText("REASON", "DriverRefusedLine",
                               "the printer driver refused a raster line (WriteRipData failed)");
    case FailureReason::FileEnded:
        return GetLanguageText("REASON", "FileEnded", "the print file ended before its last line");
    case FailureReason::FileChanged:
        return GetLanguageText("REASON", "FileChanged", "the print file changed while it printed");
    case FailureReason::ClientClosed:
        return GetLanguageText("REASON", "ClientClosed",
                               "the network client closed before all of its data had arrived");
    case FailureReason::ClientIdle:
        return GetLanguageText("REASON", "ClientIdle",
                               "the network client completed no line within the idle limit");
    case FailureReason::NotAPrintFile:
        return GetLanguageText("REASON", "NotAPrintFile", "not a print file");
    case FailureReason::InitRefused:
        return GetLanguageText("REASON", "InitRefused",
                               "the printer refused to initialise (InitPrinter failed)");
    case FailureReason::StartRefused:
        return GetLanguageText("REASON", "StartRefused", "the printer refused the job (StartPrint failed)");
    case FailureReason::NoRasterData:
        return GetLanguageText("REASON", "NoRasterData", "the file holds no raster data");
    case FailureReason::NoDriverLibrary:
        return GetLanguageText("REASON", "NoDriverLibrary", "the printer driver library cannot be loaded");
    case FailureReason::WhitePassWithdrawn:
        return GetLanguageText("REASON", "WhitePassWithdrawn",
                               "the white pass did not print (the file is gone, was replaced or cannot be "
                               "printed); the white-ink settings are back at the first pass");
    case FailureReason::Unreadable:
        return GetLanguageText("REASON", "Unreadable", "the file cannot be read");
    case FailureReason::TooLarge:
        // This one reason is looked up in section "SERVICE", not "REASON", under the same key.
        return GetLanguageText("SERVICE", "TooLarge",
                               "its lines are too long for the printer driver with this layout");
    case FailureReason::Interrupted:
        return GetLanguageText("REASON", "Interrupted", "the station stopped before the job ended");
    case FailureReason::FileGone:
        return GetLanguageText("REASON", "FileGone", "the file no longer exists");
    }
    // Reached only for a number that is no reason, which gets no text.
    return {};
}

} // namespace inkora
