// Long jobs on threads of their own. The core runs no event loop and keeps
// nothing of one line where another line's job could touch it, so a whole
// image backup runs on a worker thread while the thread that started it is
// blocked, two lines back up their controllers at the same time, and a
// token requested from another thread stops a job at its next step.
#include "base/lang_table.h"
#include "image/image_jobs.h"
#include "link/port_factory.h"
#include "params/param_catalogue.h"
#include "session/session.h"
#include "sim/demo_port.h"
#include "support/demo_backup.h"
#include "support/qt_complaints.h"
#include "support/recording_progress.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace {
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The second line's controller: another value of the controller's own
// parameter 36 (the first line keeps the built-in one).
void OtherController(VirtualController& controller)
{
    controller.SetParamValue(0, 36, "000777");
}

class JobThreadsTest : public ::testing::Test
{
protected:
    JobThreadsTest()
    {
        ResetParDefs();
        ForceInternalMode(false);
        FillDefaultLangTable();
    }
    ~JobThreadsTest() override
    {
        ResetParDefs();
    }
    void TearDown() override
    {
        EXPECT_EQ(QtComplaints::Text(), QString());
    }

    QString File(const char* name) const { return Dir.filePath(QLatin1String(name)); }

    QTemporaryDir Dir;

private:
    QtComplaints m_complaints;
};
} // namespace

TEST_F(JobThreadsTest, AnImageBackupRunsOnAWorkerThreadWhileTheStartingThreadIsBlocked)
{
    const BackupRun here = BackUp(File("here.conf"));
    ASSERT_TRUE(here.Result.Written) << qPrintable(here.Result.Message);

    BackupRun worker;
    std::thread thread([&] { worker = BackUp(File("worker.conf")); });
    // This thread serves no events until the backup has ended.
    thread.join();
    EXPECT_NE(worker.Thread, here.Thread);
    EXPECT_TRUE(worker.Result.Written) << qPrintable(worker.Result.Message);
    EXPECT_EQ(worker.Result.Done, here.Result.Done);
    EXPECT_EQ(worker.Requests, here.Requests);
    EXPECT_EQ(Contents(File("worker.conf")), Contents(File("here.conf")));
}

TEST_F(JobThreadsTest, TwoLinesBackUpTheirControllersAtTheSameTime)
{
    // Each controller's image as one line alone makes it.
    const BackupRun first = BackUp(File("first-alone.conf"));
    const BackupRun second = BackUp(File("second-alone.conf"), OtherController);
    ASSERT_TRUE(first.Result.Written && second.Result.Written);
    ASSERT_NE(Contents(File("first-alone.conf")), Contents(File("second-alone.conf")));

    // A fresh catalogue: both lines' first use of it comes at once.
    ResetParDefs();
    FillDefaultLangTable();
    BackupRun a, b;
    std::thread lineA([&] { a = BackUp(File("first.conf")); });
    std::thread lineB([&] { b = BackUp(File("second.conf"), OtherController); });
    lineA.join();
    lineB.join();
    EXPECT_TRUE(a.Result.Written) << qPrintable(a.Result.Message);
    EXPECT_TRUE(b.Result.Written) << qPrintable(b.Result.Message);
    EXPECT_EQ(a.Requests, first.Requests);
    EXPECT_EQ(b.Requests, second.Requests);
    EXPECT_EQ(Contents(File("first.conf")), Contents(File("first-alone.conf")));
    EXPECT_EQ(Contents(File("second.conf")), Contents(File("second-alone.conf")));
}

TEST_F(JobThreadsTest, ATokenRequestedFromAnotherThreadStopsTheJobAtItsNextStep)
{
    const BackupRun whole = BackUp(File("whole.conf"));
    ASSERT_TRUE(whole.Result.Written);

    // Slow replies keep the backup going long after the stop is asked.
    CancelToken stop;
    BackupRun worker;
    const auto slow = [](VirtualController& controller) { controller.SetFaults(SimFaults {.DelayMs = 2}); };
    std::thread thread([&] { worker = BackUp(File("stopped.conf"), slow, &stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Request();
    thread.join();
    EXPECT_EQ(worker.Result.Result, Results::Cancelled);
    EXPECT_FALSE(worker.Result.Written);
    EXPECT_FALSE(QFile::exists(File("stopped.conf")));
    EXPECT_LT(worker.Requests.size(), whole.Requests.size());
}
