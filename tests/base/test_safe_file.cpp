// Whole-file saves and reads: a save the disk fails leaves the old file byte
// for byte and no temporary beside it, and names the file and the system's
// reason; a read takes regular files of a bounded size only, and never waits
// on a pipe.
#include "base/ini_file.h"
#include "base/safe_file.h"
#include "support/failing_disk.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
const QByteArray OldBytes = QByteArrayLiteral("[Old]\r\n01=1\r\n");

QByteArray NewBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 400; ++i)
        bytes += "[T" + QByteArray::number(i) + "]\r\n05=" + QByteArray::number(i * 7) + "\r\n";
    return bytes;
}

mode_t ModeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}
} // namespace

class SafeSaveFault : public ::testing::TestWithParam<DiskFault>
{
};

TEST_P(SafeSaveFault, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    FaultyFolder folder(GetParam());
    NM40_SKIP_UNLESS_FAULTY(folder);
    const QString path = folder.FilePath(QStringLiteral("ParamTemplates.ini"));
    WriteAll(path, OldBytes);

    // The profile writer and the plain one, each as a caller uses it.
    QString direct;
    QString profile;
    IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    ASSERT_TRUE(ini.SetValue(QStringLiteral("New"), QStringLiteral("05"), QString(4000, QLatin1Char('7'))));
    bool saved = true;
    folder.Failing([&] {
        direct = SaveWholeFile(path, NewBytes());
        saved = ini.Save();
        profile = ini.Error();
    });

    EXPECT_FALSE(saved);
    for (const QString& error : {direct, profile}) {
        EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << qPrintable(error);
        EXPECT_TRUE(error.endsWith(DiskFaultReason(GetParam()))) << qPrintable(error);
    }
    EXPECT_EQ(ReadAll(path), OldBytes);
    EXPECT_EQ(folder.Names(), QStringList {QStringLiteral("ParamTemplates.ini")}) << "a temporary was left";
}

TEST_P(SafeSaveFault, TheNextSaveAfterTheFaultSucceeds)
{
    FaultyFolder folder(GetParam());
    NM40_SKIP_UNLESS_FAULTY(folder);
    const QString path = folder.FilePath(QStringLiteral("a.conf"));
    WriteAll(path, OldBytes);
    folder.Failing([&] { EXPECT_FALSE(SaveWholeFile(path, NewBytes()).isEmpty()); });
    if (GetParam() == DiskFault::Full)
        ASSERT_TRUE(QFile::remove(folder.FilePath(QStringLiteral("filler"))));
    EXPECT_EQ(SaveWholeFile(path, NewBytes()), QString());
    EXPECT_EQ(ReadAll(path), NewBytes());
    EXPECT_EQ(folder.Names(), QStringList {QStringLiteral("a.conf")});
}

INSTANTIATE_TEST_SUITE_P(Disks, SafeSaveFault, ::testing::Values(DiskFault::Full, DiskFault::SizeLimit),
                         [](const auto& info) { return info.param == DiskFault::Full ? "Full" : "SizeLimit"; });

TEST(SafeSave, WritesExactlyTheBytesAndKeepsLogsToTheirOwner)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    const QByteArray empty;
    EXPECT_EQ(SaveWholeFile(path, empty, FileAccess::OwnerOnly), QString());
    EXPECT_EQ(ReadAll(path), empty);
    EXPECT_EQ(ModeOf(path), mode_t(0600));

    // A log saved over a file others could read is no longer readable to them.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_EQ(SaveWholeFile(path, NewBytes(), FileAccess::OwnerOnly), QString());
    EXPECT_EQ(ReadAll(path), NewBytes());
    EXPECT_EQ(ModeOf(path), mode_t(0600));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("log.txt")});
}

TEST(SafeSave, ATargetThatIsNoRegularFileIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& target : {pipe, folder}) {
        SCOPED_TRACE(qPrintable(target));
        const QString error = SaveWholeFile(target, NewBytes());
        EXPECT_TRUE(error.startsWith(target + QStringLiteral(": "))) << qPrintable(error);
        EXPECT_FALSE(QFileInfo(target).isFile());
    }
    const QString error = SaveWholeFile(dir.filePath(QStringLiteral("no/such/folder/x.ini")), NewBytes());
    EXPECT_TRUE(error.startsWith(dir.filePath(QStringLiteral("no/such/folder/x.ini: ")))) << qPrintable(error);
}

TEST(SafeRead, TakesRegularFilesOfBoundedSizeOnly)
{
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("regular"));
    WriteAll(regular, QByteArray("0123456789"));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString toZero = dir.filePath(QStringLiteral("zero"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), toZero));
    const QString toRegular = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(regular, toRegular));

    struct Case
    {
        const char* Name;
        QString Path;
        qint64 Limit;
        bool Read;
    };
    const Case cases[] = {
        {"a file of the limit", regular, 10, true},
        {"a link to a regular file", toRegular, 10, true},
        {"a byte over the limit", regular, 9, false},
        {"a pipe, which would wait for a writer", pipe, 1024, false},
        {"a link to an endless device", toZero, 1024, false},
        {"a folder", dir.path(), 1024, false},
        {"a missing file", dir.filePath(QStringLiteral("missing")), 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const FileRead read = ReadRegularFile(c.Path, c.Limit);
        EXPECT_EQ(read.Ok(), c.Read) << qPrintable(read.Error);
        if (c.Read) {
            EXPECT_EQ(read.Bytes, QByteArray("0123456789"));
        } else {
            EXPECT_TRUE(read.Bytes.isEmpty());
            EXPECT_TRUE(read.Error.startsWith(c.Path + QStringLiteral(": "))) << qPrintable(read.Error);
        }
    }

    // The profile reader refuses the pipe too, and so will not replace it.
    IniFile ini;
    EXPECT_FALSE(ini.Load(pipe));
    EXPECT_TRUE(ini.Error().startsWith(pipe + QStringLiteral(": "))) << qPrintable(ini.Error());
    EXPECT_FALSE(ini.Save());
    EXPECT_TRUE(IniFile::ReadValue(pipe, QStringLiteral("Common"), QStringLiteral("Name")).isEmpty());
}
