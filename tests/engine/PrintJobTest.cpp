/*
 * Checks CPrintJob by itself, with no printing thread running. It covers how each status number
 * maps to its shown text, and how Cancel, Release, Pause and Resume either hold the job or leave a
 * control request that PollControl reads. It also covers how End records the outcome and the
 * failure reason. A pending request stays until another one replaces it. The tests move the status
 * directly with SetStatus wherever a printing thread would move it.
 */
#include "engine/PrintJob.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

// No language file is installed beside the test, so every text is the default.
TEST(PrintJobTest, StatusTextsFollowTheStatus) {
    // The second argument is the copy count, as in PrintServiceTest's Queue helper; a new job
    // starts waiting.
    CPrintJob job("/tmp/a.prn", 2);
    EXPECT_EQ(job.Status(), CPrintJob::kWaiting);
    EXPECT_EQ(job.GetStatusString(), "等待");
    // Pairs of raw status number and expected default text; status 1 comes last so the loop ends
    // back on the waiting text.
    const std::pair<int, const char*> texts[] = {{0, "保持"},      {2, "输出"},     {3, "暂停"},
                                                 {6, "输出结束"},  {7, "输出取消"}, {8, "输出失败"},
                                                 {9, "预处理..."}, {1, "等待"}};
    for (const auto& [status, text] : texts) {
        job.SetStatus(status);
        EXPECT_EQ(job.GetStatusString(), text) << status;
    }
    // Numbers outside the mapped set are stored as given by SetStatus, yet they show the waiting
    // text.
    for (int keeps : {4, 5, 10, -1}) {
        job.SetStatus(keeps);
        EXPECT_EQ(job.Status(), keeps);
        EXPECT_EQ(job.GetStatusString(), "等待") << keeps;
    }
}

TEST(PrintJobTest, CancellingAWaitingJobHoldsIt) {
    CPrintJob job("/tmp/a.prn", 1);
    // Cancel on a waiting job succeeds by holding it, not by ending it.
    EXPECT_TRUE(job.Cancel());
    EXPECT_EQ(job.Status(), CPrintJob::kHeld);
    EXPECT_EQ(job.GetStatusString(), "保持");
}

// A job the Stop command held still carries the cancel request; released, it must print, not abort.
TEST(PrintJobTest, ReleasingAHeldJobForgetsTheCancelThatHeldIt) {
    CPrintJob job("/tmp/a.prn", 1);
    EXPECT_FALSE(job.Release()) << "not held";
    job.Cancel();
    // The hold leaves a cancel request pending, so Release must clear it too, or the printing
    // thread would poll it and abort the released job.
    ASSERT_EQ(job.PollControl(), CPrintJob::kCancelRequest);
    EXPECT_TRUE(job.Release());
    EXPECT_EQ(job.Status(), CPrintJob::kWaiting);
    EXPECT_EQ(job.PollControl(), CPrintJob::kNoRequest);
}

TEST(PrintJobTest, RequestsActOnlyInTheirStatusAndReplaceEachOther) {
    CPrintJob job("/tmp/a.prn", 1);
    // Each request acts only in its own status; PollControl keeps returning the last accepted
    // request and does not consume it.
    job.Pause(); // waiting: nothing
    EXPECT_EQ(job.PollControl(), CPrintJob::kNoRequest);

    job.SetStatus(CPrintJob::kPrinting);
    job.Resume(); // printing: nothing
    EXPECT_EQ(job.PollControl(), CPrintJob::kNoRequest);
    job.Pause();
    EXPECT_EQ(job.PollControl(), CPrintJob::kPauseRequest);
    EXPECT_EQ(job.PollControl(), CPrintJob::kPauseRequest); // stays until replaced

    job.SetStatus(CPrintJob::kPaused);
    job.Pause(); // already paused: nothing changes
    EXPECT_EQ(job.PollControl(), CPrintJob::kPauseRequest);
    job.Resume();
    EXPECT_EQ(job.PollControl(), CPrintJob::kResumeRequest);

    job.Pause(); // status is still 3 until the printing thread acts: ignored
    EXPECT_EQ(job.PollControl(), CPrintJob::kResumeRequest);
    // Cancel replaces the pending resume request even though the job is paused, and it leaves the
    // status alone.
    job.Cancel();
    EXPECT_EQ(job.PollControl(), CPrintJob::kCancelRequest);
    EXPECT_EQ(job.Status(), CPrintJob::kPaused); // the printing thread ends it
}

TEST(PrintJobTest, AnEndedJobShowsItsOutcomeAndAFailedOneItsReason) {
    CPrintJob job("/tmp/a.prn", 1);
    EXPECT_EQ(job.Outcome(), JobOutcome::None);
    const struct {
        JobOutcome outcome;
        FailureReason reason;
        int status;
        const char* text;
    } ends[] = {{JobOutcome::Printed, FailureReason::None, CPrintJob::kFinished, "输出结束"},
                {JobOutcome::Cancelled, FailureReason::None, CPrintJob::kCancelled, "输出取消"},
                {JobOutcome::Failed, FailureReason::FileEnded, CPrintJob::kFailed, "输出失败"}};
    // The same job is ended three times; setting it printing before each End shows that End alone
    // picks the final status, outcome and text.
    for (const auto& end : ends) {
        job.SetStatus(CPrintJob::kPrinting);
        job.End(end.outcome, end.reason);
        EXPECT_EQ(job.Status(), end.status);
        EXPECT_EQ(job.Outcome(), end.outcome);
        EXPECT_TRUE(job.HasEnded());
        EXPECT_EQ(job.GetStatusString(), end.text);
        EXPECT_EQ(job.GetReasonString(), FailureReasonText(end.reason));
    }
    EXPECT_EQ(job.GetReasonString(), "the print file ended before its last line");
    job.SetStatus(CPrintJob::kPrinting); // a failed hot-folder job tried again
    // Going back to printing clears the stored failure, so the reason text becomes empty.
    EXPECT_EQ(job.Failure(), FailureReason::None);
    EXPECT_EQ(job.GetReasonString(), "");
}

TEST(PrintJobTest, CancelKeepsTheOutcomeOfAPrintedOrCancelledJobAndHoldsAFailedOne) {
    for (const JobOutcome outcome : {JobOutcome::Printed, JobOutcome::Cancelled}) {
        CPrintJob job("/tmp/a.prn", 1);
        // End with no reason given; a later Cancel changes neither the outcome nor the pending
        // request.
        job.End(outcome);
        job.Cancel();
        EXPECT_EQ(job.Outcome(), outcome);
        EXPECT_EQ(job.PollControl(), CPrintJob::kNoRequest);
    }
    CPrintJob failed("/tmp/a.prn", 1);
    failed.End(JobOutcome::Failed, FailureReason::InitRefused);
    // Unlike the other outcomes, a failed job is taken back to held by Cancel.
    failed.Cancel();
    EXPECT_EQ(failed.Status(), CPrintJob::kHeld);
}

} // namespace
} // namespace inkora
