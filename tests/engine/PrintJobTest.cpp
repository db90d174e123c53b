#include "engine/PrintJob.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

// No language file is installed beside the test, so every text is the default.
TEST(PrintJobTest, StatusTextsFollowTheStatus) {
    CPrintJob job("/tmp/a.prn", 2);
    EXPECT_EQ(job.Status(), CPrintJob::kWaiting);
    EXPECT_EQ(job.GetStatusString(), "等待");
    const std::pair<int, const char*> texts[] = {{0, "保持"},      {2, "输出"},     {3, "暂停"},
                                                 {6, "输出结束"},  {7, "输出取消"}, {8, "输出失败"},
                                                 {9, "预处理..."}, {1, "等待"}};
    for (const auto& [status, text] : texts) {
        job.SetStatus(status);
        EXPECT_EQ(job.GetStatusString(), text) << status;
    }
    for (int keeps : {4, 5, 10, -1}) {
        job.SetStatus(keeps);
        EXPECT_EQ(job.Status(), keeps);
        EXPECT_EQ(job.GetStatusString(), "等待") << keeps;
    }
}

TEST(PrintJobTest, CancellingAWaitingJobHoldsIt) {
    CPrintJob job("/tmp/a.prn", 1);
    EXPECT_TRUE(job.Cancel());
    EXPECT_EQ(job.Status(), CPrintJob::kHeld);
    EXPECT_EQ(job.GetStatusString(), "保持");
}

TEST(PrintJobTest, RequestsActOnlyInTheirStatusAndReplaceEachOther) {
    CPrintJob job("/tmp/a.prn", 1);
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
    job.Cancel();
    EXPECT_EQ(job.PollControl(), CPrintJob::kCancelRequest);
    EXPECT_EQ(job.Status(), CPrintJob::kPaused); // the printing thread ends it
}

} // namespace
} // namespace inkora
