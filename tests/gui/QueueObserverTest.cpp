#include "gui/QueueObserver.h"

#include "GuiFixture.h"
#include "QueueJobs.h"
#include "gui/QueueModel.h"
#include "support/FakeJobControl.h"

#include <QSignalSpy>
#include <thread>

namespace inkora::test {
namespace {

class QueueObserverTest : public GuiFixture {
protected:
    static JobRecord Progress(std::int64_t line) {
        JobRecord record = QueueJob(1, CPrintJob::kPrinting);
        record.linesPrinted = line;
        record.linesTotal = 1000;
        return record;
    }
};

// A printing thread reporting every line never touches the model itself; the UI thread takes the reports
// in one batch, the latest one per job. After Detach nothing arrives, not even a report already queued.
TEST_F(QueueObserverTest, ReportsReachTheModelOnTheUiThreadGatheredAndStopAtDetach) {
    FakeJobControl control;
    control.live = {QueueJob(1, CPrintJob::kPrinting), QueueJob(2, CPrintJob::kWaiting)};
    CQueueModel model(control);
    CQueueObserver observer(&model);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    std::thread printer([&] {
        for (int line = 1; line <= 1000; ++line)
            observer.OnJobRecord(Progress(line));
        observer.OnJobRecord(QueueJob(2, CPrintJob::kWaiting));
    });
    printer.join();
    EXPECT_EQ(changed.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2); // one per job
    EXPECT_EQ(model.Record(0).linesPrinted, 1000);

    observer.OnJobRecord(Progress(7));
    observer.Detach();
    observer.OnJobRecord(Progress(8));
    QCoreApplication::processEvents();
    EXPECT_EQ(model.Record(0).linesPrinted, 1000);
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
} // namespace inkora::test
