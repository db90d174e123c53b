/*
 * Checks the job rules through three calls: RoleOf sorts a JobRecord into a role, RefusalOf tells
 * whether an action is refused and by which key, and Offers adds where the job stands in a view.
 * The helpers build each kind of job from Live by setting one or two fields. Takes turns all nine
 * actions into a letter string and a list of keys, so one table row pins down a whole kind of job.
 * The table always passes fileKept as true; a reprint whose file is gone and the placement checks
 * have tests of their own.
 */
#include "engine/JobRules.h"

#include "engine/PrintJob.h"

#include <gtest/gtest.h>
#include <string>

namespace inkora::test {
namespace {

// Every kind below starts here: a fixed id 7 and the given source and status, with every other
// field at its default.
JobRecord Live(int status, JobSource source = JobSource::File) {
    JobRecord record;
    record.id = 7;
    record.source = source;
    record.status = status;
    return record;
}

// A hot-folder job with inHand set; the table gives it NextForPrinter while waiting but
// HeldInQueue once held, the same answers as a held queue job.
JobRecord Taken(int status) {
    JobRecord record = Live(status, JobSource::HotFolder);
    record.inHand = true;
    return record;
}

// A hot-folder job whose file still waits in the folder; the table shows it takes only Hold while
// waiting and only Release while held, refusing the rest with HotFolderFile.
JobRecord InHotFolder(int status) {
    JobRecord record = Live(status, JobSource::HotFolder);
    record.inHotFolder = true;
    return record;
}

// Finished with outcome Printed; in the table only Reprint is allowed, and not for a network job,
// which is refused with NetworkReprint.
JobRecord Ended(JobSource source = JobSource::File) {
    JobRecord record = Live(CPrintJob::kFinished, source);
    record.outcome = JobOutcome::Printed;
    return record;
}

// What a job can be asked, one row per kind of job, one letter per action in this order; '.' where it is
// refused. The refusals' texts are checked where they differ along a row.
constexpr JobAction kActions[] = {JobAction::Cancel,  JobAction::Hold,  JobAction::Release,
                                  JobAction::Up,      JobAction::Down,  JobAction::Top,
                                  JobAction::Reprint, JobAction::Pause, JobAction::Resume};
// Letter a stands for kActions[a]; Reprint is the capital P, Pause and Resume the lower-case p and
// r.
constexpr char kLetters[] = "CHRUDTPpr";

// One kind of job: a label for SCOPED_TRACE, the record, the role RoleOf must give, the letters
// Takes must build and the keys it must collect.
struct Row {
    const char* what;
    JobRecord record;
    JobRole role;
    const char* takes;
    const char* refusals; // the key of each refusal, in order, separated by blanks
};

// Asks RefusalOf about each action in kActions order, writing the action's letter when it is
// allowed and '.' plus the refusal's key when not, so the keys match the dots one for one.
// Example: a waiting queue job gives CH.UDT... and four keys, for Release, Reprint, Pause and
// Resume.
std::string Takes(const JobRecord& record, bool fileKept, std::string* refusals) {
    std::string takes;
    for (std::size_t a = 0; a < std::size(kActions); ++a) {
        const auto refusal = RefusalOf(record, kActions[a], fileKept);
        takes += refusal ? '.' : kLetters[a];
        if (refusal)
            *refusals += (refusals->empty() ? "" : " ") + std::string(refusal->key);
    }
    return takes;
}

TEST(JobRulesTest, EachKindOfJobTakesWhatItsRoleAllowsAndIsToldWhyNot) {
    // Rows that share letters but not keys, such as printing and network printing, are why the
    // keys are checked as well as the letters.
    const Row rows[] = {
        {"printing", Live(CPrintJob::kPrinting), JobRole::Printing, "C......p.",
         "Printing ReleaseNotHeld Printing Printing Printing NotEnded ResumeNotPaused"},
        {"paused", Live(CPrintJob::kPaused), JobRole::Paused, "C.......r",
         "Printing ReleaseNotHeld Printing Printing Printing NotEnded PauseNotPrinting"},
        {"taken for the printer", Taken(CPrintJob::kWaiting), JobRole::NextForPrinter, "C........",
         "Printing ReleaseNotHeld Printing Printing Printing NotEnded PauseNotPrinting ResumeNotPaused"},
        {"held while taken", Taken(CPrintJob::kHeld), JobRole::HeldInQueue, "C.R......",
         "HoldNotWaiting MoveNotWaiting MoveNotWaiting MoveNotWaiting NotEnded PauseNotPrinting "
         "ResumeNotPaused"},
        {"waiting in the queue", Live(CPrintJob::kWaiting), JobRole::WaitingInQueue, "CH.UDT...",
         "ReleaseNotHeld NotEnded PauseNotPrinting ResumeNotPaused"},
        {"held in the queue", Live(CPrintJob::kHeld), JobRole::HeldInQueue, "C.R......",
         "HoldNotWaiting MoveNotWaiting MoveNotWaiting MoveNotWaiting NotEnded PauseNotPrinting "
         "ResumeNotPaused"},
        {"network, waiting", Live(CPrintJob::kWaiting, JobSource::Network), JobRole::Network, "C........",
         "NotQueued NotQueued NotQueued NotQueued NotQueued NotEnded NotQueued NotQueued"},
        {"network, given up", Live(CPrintJob::kHeld, JobSource::Network), JobRole::Network, "C........",
         "NotQueued NotQueued NotQueued NotQueued NotQueued NotEnded NotQueued NotQueued"},
        {"network, printing", Live(CPrintJob::kPrinting, JobSource::Network), JobRole::Printing, "C......p.",
         "NotQueued NotQueued NotQueued NotQueued NotQueued NotEnded ResumeNotPaused"},
        {"network, paused", Live(CPrintJob::kPaused, JobSource::Network), JobRole::Paused, "C.......r",
         "NotQueued NotQueued NotQueued NotQueued NotQueued NotEnded PauseNotPrinting"},
        {"file in the hot folder", InHotFolder(CPrintJob::kWaiting), JobRole::WaitingFile, ".H.......",
         "HotFolderFile FileNotHeld HotFolderFile HotFolderFile HotFolderFile HotFolderFile HotFolderFile "
         "HotFolderFile"},
        {"file held in the hot folder", InHotFolder(CPrintJob::kHeld), JobRole::HeldFile, "..R......",
         "HotFolderFile FileNotWaiting HotFolderFile HotFolderFile HotFolderFile HotFolderFile HotFolderFile "
         "HotFolderFile"},
        {"ended", Ended(), JobRole::Ended, "......P..", "Ended Ended Ended Ended Ended Ended Ended Ended"},
        {"ended network job", Ended(JobSource::Network), JobRole::Ended, ".........",
         "Ended Ended Ended Ended Ended Ended NetworkReprint Ended Ended"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(RoleOf(row.record), row.role);
        // Starts empty for each row, since Takes only appends to it.
        std::string refusals;
        EXPECT_EQ(Takes(row.record, true, &refusals), row.takes);
        EXPECT_EQ(refusals, row.refusals);
    }
}

TEST(JobRulesTest, AnEndedJobWhoseFileIsGoneCannotBePrintedAgain) {
    // With fileKept false, Reprint of an ended job is refused with FileGone, while a live held job
    // can still be cancelled.
    const auto refusal = RefusalOf(Ended(), JobAction::Reprint, false);
    ASSERT_TRUE(refusal);
    EXPECT_STREQ(refusal->key, "FileGone");
    EXPECT_FALSE(RefusalOf(Live(CPrintJob::kHeld), JobAction::Cancel, false))
        << "only a reprint needs its file";
}

// A view offers what the job can take, and a move only where a waiting queue job is there to pass.
TEST(JobRulesTest, AViewOffersAMoveOnlyWhereItChangesTheOrder) {
    const JobRecord waiting = Live(CPrintJob::kWaiting);
    const struct {
        JobAction action;
        JobPlace place;
        bool offered;
    } cases[] = {
        {JobAction::Up, {.waitingAbove = true}, true},
        {JobAction::Top, {.waitingAbove = true}, true},
        {JobAction::Up, {.waitingBelow = true}, false},
        {JobAction::Top, {.waitingBelow = true}, false},
        {JobAction::Down, {.waitingBelow = true}, true},
        {JobAction::Down, {.waitingAbove = true}, false},
        {JobAction::Hold, {}, true},
        {JobAction::Cancel, {}, true},
    };
    // Up and Top are offered only with a waiting job above and Down only with one below; Hold and
    // Cancel need no neighbours at all.
    for (const auto& c : cases)
        EXPECT_EQ(Offers(waiting, c.action, c.place), c.offered)
            << "action " << int(c.action) << " above " << c.place.waitingAbove;
    // Waiting jobs on both sides and the file kept, so a false result with this place comes from
    // the job's kind alone.
    const JobPlace around{.waitingAbove = true, .waitingBelow = true, .fileKept = true};
    EXPECT_FALSE(Offers(Live(CPrintJob::kWaiting, JobSource::Network), JobAction::Up, around));
    EXPECT_FALSE(Offers(Taken(CPrintJob::kWaiting), JobAction::Down, around));
    EXPECT_TRUE(Offers(Ended(), JobAction::Reprint, around));
    // An empty place has fileKept false, so Reprint is not offered, matching the FileGone refusal.
    EXPECT_FALSE(Offers(Ended(), JobAction::Reprint, {}));
}

} // namespace
} // namespace inkora::test
