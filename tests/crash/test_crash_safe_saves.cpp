// Saving never leaves a half-written file: a child process saving over and
// over is killed (SIGKILL) at random moments, and the file it was saving is
// every time either the old whole file or the new whole file.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <random>

namespace {
// A file that cannot be opened yields a marker that differs from any of the saved contents.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString SaveLoopProgram()
{
    // NM40_SAVE_LOOP names the child program; without it, the program is taken from beside the
    // test binary.
    const QString named = qEnvironmentVariable("NM40_SAVE_LOOP");
    return named.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/nm40-save-loop") : named;
}
} // namespace

class CrashSafeSaves : public ::testing::TestWithParam<const char*>
{
};

TEST_P(CrashSafeSaves, AKilledSaveLeavesTheOldFileOrTheNewOneWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("target"));
    // A fixed seed makes the kill moments the same on every run.
    std::mt19937 random(12122026);
    int sawOld = 0;
    int sawNew = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess child;
        child.start(SaveLoopProgram(), {QLatin1String(GetParam()), path});
        ASSERT_TRUE(child.waitForStarted());
        // The child prints "ready" only after it has written both reference files and the first
        // save, so the wait can take up to 20 s.
        ASSERT_TRUE(child.waitForReadyRead(20000)) << "the child never got ready";
        ASSERT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("ready"));
        // The kill comes 1 to 41 ms later: 1000 µs plus 0 to 39999 µs.
        QThread::usleep(1000 + random() % 40000);
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(5000));

        const QByteArray old = ReadAll(path + QStringLiteral(".a"));
        const QByteArray fresh = ReadAll(path + QStringLiteral(".b"));
        // The references must differ, or old and new could not be told apart.
        ASSERT_NE(old, fresh);
        const QByteArray now = ReadAll(path);
        // Wherever the kill falls, the target must equal one reference byte for byte.
        ASSERT_TRUE(now == old || now == fresh) << "round " << round << ": " << now.size() << " bytes, neither file";
        (now == old ? sawOld : sawNew) += 1;
    }
    // The counts are only printed, to show that both outcomes occurred; they are not asserted.
    std::fprintf(stderr, "%s: old file %d times, new file %d times\n", GetParam(), sawOld, sawNew);
}

// Each kind the child accepts runs 25 rounds.
INSTANTIATE_TEST_SUITE_P(Files, CrashSafeSaves, ::testing::Values("config", "log", "image", "params"));

int main(int argc, char** argv)
{
    // The application object must exist before the tests call applicationDirPath.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
