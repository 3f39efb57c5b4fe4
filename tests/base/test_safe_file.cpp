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

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Each fault test starts from this file, and after a failed save the target must still hold
// exactly these bytes.
const QByteArray OldBytes = QByteArrayLiteral("[Old]\r\n01=1\r\n");

// 400 short sections, many times the size of OldBytes, so the new content is easy to tell from the
// old.
QByteArray NewBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 400; ++i)
        bytes += "[T" + QByteArray::number(i) + "]\r\n05=" + QByteArray::number(i * 7) + "\r\n";
    return bytes;
}

// What the saves' syncs met while a test watches them: each file synced
// in the target's folder, its size then, and what the target held then.
struct SyncWatch
{
    // Syncs are recorded only for files in Target's folder, the folder where a temporary beside
    // the target would be.
    QString Target;
    int FailWith = 0; // an errno the sync fails with; 0: it syncs
    struct Sync
    {
        QString File;
        qint64 Size = -1;
        // The target's bytes at the moment of the sync, which show whether the new file had
        // already replaced it.
        QByteArray TargetThen;
    };
    QList<Sync> Syncs;
};
// Set by a live WatchedSyncs; while it is null, the fsync below only passes the call on.
SyncWatch* Watched = nullptr;

// Watches the syncs while it lives.
class WatchedSyncs : public SyncWatch
{
public:
    explicit WatchedSyncs(const QString& target, int failWith = 0)
    {
        Target = target;
        FailWith = failWith;
        // Only one watch works at a time: constructing another replaces this pointer, and any
        // destructor clears it.
        Watched = this;
    }
    ~WatchedSyncs() { Watched = nullptr; }
    WatchedSyncs(const WatchedSyncs&) = delete;
    WatchedSyncs& operator=(const WatchedSyncs&) = delete;
};
} // namespace

// The system's sync, seen by the test on its way: a save's sync of the
// program reaches the system through here.
extern "C" int fsync(int fd)
{
    // Because fsync is defined in the test program, the program's calls to it land here first and
    // are recorded before the real sync.
    if (Watched) {
        char link[64];
        // The link /proc/self/fd/N names the file open on the descriptor. readlink adds no NUL, so
        // the name is built from the length it returns.
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char name[4096];
        const ssize_t length = ::readlink(link, name, sizeof name - 1);
        struct stat status {};
        ::fstat(fd, &status);
        const QString file = length > 0 ? QFile::decodeName(QByteArray(name, int(length))) : QString();
        if (QFileInfo(file).absolutePath() == QFileInfo(Watched->Target).absolutePath())
            Watched->Syncs.append({file, qint64(status.st_size), ReadAll(Watched->Target)});
        // A set FailWith fails the sync after it has been recorded, with errno set as a failing
        // disk would set it.
        if (Watched->FailWith != 0) {
            errno = Watched->FailWith;
            return -1;
        }
    }
    // Makes the system call directly, because calling fsync here would come back into this
    // function.
    return int(::syscall(SYS_fsync, fd));
}

namespace {
// Keeps only the permission bits, so the result compares directly with 0600; if stat fails, the
// zeroed struct gives 0.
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
    // Both saves run while the folder fails. Each error must start with the path and end with the
    // system's reason for the fault.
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
    // The failed saves leave the old bytes in place and no temporary file in the folder.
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
    // For the Full fault the folder holds a file named filler, which must be removed before a save
    // can succeed.
    if (GetParam() == DiskFault::Full) {
        ASSERT_TRUE(QFile::remove(folder.FilePath(QStringLiteral("filler"))));
    }
    // An empty error string means the save succeeded.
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
    // An empty save still creates the file, and OwnerOnly gives it mode 0600.
    EXPECT_EQ(SaveWholeFile(path, empty, FileAccess::OwnerOnly), QString());
    EXPECT_EQ(ReadAll(path), empty);
    EXPECT_EQ(ModeOf(path), mode_t(0600));

    // A log saved over a file others could read is no longer readable to them.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_EQ(SaveWholeFile(path, NewBytes(), FileAccess::OwnerOnly), QString());
    EXPECT_EQ(ReadAll(path), NewBytes());
    EXPECT_EQ(ModeOf(path), mode_t(0600));
    // Hidden is included so that a dot-named temporary left behind would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("log.txt")});
}

TEST(SafeSave, ATargetThatIsNoRegularFileIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // A pipe and a folder at the target's name must both be refused with an error naming the
    // target, and neither may become a regular file.
    for (const QString& target : {pipe, folder}) {
        SCOPED_TRACE(qPrintable(target));
        const QString error = SaveWholeFile(target, NewBytes());
        EXPECT_TRUE(error.startsWith(target + QStringLiteral(": "))) << qPrintable(error);
        EXPECT_FALSE(QFileInfo(target).isFile());
    }
    // A missing parent folder also gives an error that starts with the full path.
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
    // /dev/zero never ends, so reading through this link must be refused even though the link
    // resolves.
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
    // The limit is inclusive: the 10-byte file reads with a limit of 10 and fails with 9. Every
    // failed read gives no bytes and an error that starts with the path.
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
    // Loading a pipe fails with the reader's error, and the profile then refuses to save over it.
    EXPECT_FALSE(ini.Load(pipe));
    EXPECT_TRUE(ini.Error().startsWith(pipe + QStringLiteral(": "))) << qPrintable(ini.Error());
    EXPECT_FALSE(ini.Save());
    EXPECT_TRUE(IniFile::ReadValue(pipe, QStringLiteral("Common"), QStringLiteral("Name")).isEmpty());
}

TEST(SafeSave, EveryByteReachesTheDiskBeforeTheNewFileTakesTheOldOnesPlace)
{
    QTemporaryDir dir;
    // Uses an absolute path because the watching fsync compares absolute folders taken from /proc.
    const QString path = QFileInfo(dir.filePath(QStringLiteral("a.conf"))).absoluteFilePath();
    WriteAll(path, OldBytes);
    {
        WatchedSyncs watch(path);
        EXPECT_EQ(SaveWholeFile(path, NewBytes()), QString());
        ASSERT_FALSE(watch.Syncs.isEmpty()) << "the new file was never synced";
        const SyncWatch::Sync& sync = watch.Syncs.first();
        // The first recorded sync is of another file, at the full new size, while the target still
        // holds the old bytes, which shows the order write, sync, then rename.
        EXPECT_NE(sync.File, path) << "the temporary beside the old file is synced";
        EXPECT_EQ(sync.Size, NewBytes().size()) << "synced once every byte was written";
        EXPECT_EQ(sync.TargetThen, OldBytes) << "synced before it took the old file's place";
    }
    EXPECT_EQ(ReadAll(path), NewBytes());
}

TEST(SafeSave, ASyncTheDiskFailsIsAFailedSave)
{
    QTemporaryDir dir;
    const QString path = QFileInfo(dir.filePath(QStringLiteral("ParamTemplates.ini"))).absoluteFilePath();
    WriteAll(path, OldBytes);
    QString error;
    {
        // Every sync fails with EIO while the watch lives; the braces end the watch before the
        // checks run.
        WatchedSyncs watch(path, EIO);
        error = SaveWholeFile(path, NewBytes());
    }
    // The error is exactly the path, a colon and the system's text for EIO.
    EXPECT_EQ(error, path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(ReadAll(path), OldBytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("ParamTemplates.ini")})
        << "a temporary was left";
}

TEST(SafeSave, ARefusedFinalRenameIsAFailedSave)
{
    // The old file is a mount point (bound onto itself): the system refuses
    // to rename anything over it, root included.
    if (::geteuid() != 0)
        GTEST_SKIP() << "binding a file onto itself needs root";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ParamTemplates.ini"));
    WriteAll(path, OldBytes);
    const QByteArray name = QFile::encodeName(path);
    // Binding the file onto itself makes it a mount point, and rename over it fails with EBUSY;
    // where binding is refused, the test is skipped.
    if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a file cannot be bound here: " << std::strerror(errno);
    IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    ASSERT_TRUE(ini.SetValue(QStringLiteral("New"), QStringLiteral("05"), QStringLiteral("7")));
    const QString direct = SaveWholeFile(path, NewBytes());
    const bool saved = ini.Save();
    const QString profile = ini.Error();
    // The target is read while the bind still holds it, then detached so the temporary folder can
    // be removed.
    const QByteArray held = ReadAll(path);
    ::umount2(name.constData(), MNT_DETACH);

    EXPECT_FALSE(saved);
    for (const QString& error : {direct, profile}) {
        EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << qPrintable(error);
        EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EBUSY)))) << qPrintable(error);
    }
    EXPECT_EQ(held, OldBytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("ParamTemplates.ini")})
        << "a temporary was left";
}

TEST(SafeRead, AFileThatClaimsNoSizeIsReadUpToTheLimit)
{
    // The system's status files give their size as 0 and still have text.
    const QString status = QStringLiteral("/proc/self/status");
    // The file reports size 0 yet holds text, so the reader must read until the end rather than
    // trust the reported size.
    const FileRead read = ReadRegularFile(status, 1024 * 1024);
    ASSERT_TRUE(read.Ok()) << qPrintable(read.Error);
    EXPECT_TRUE(read.Bytes.startsWith("Name:")) << read.Bytes.left(40).constData();
    const FileRead capped = ReadRegularFile(status, 16);
    EXPECT_FALSE(capped.Ok());
    EXPECT_TRUE(capped.Bytes.isEmpty());
    // A read past the cap fails with the reader's own message, which gives the limit in bytes.
    EXPECT_EQ(capped.Error, status + QStringLiteral(": файл больше 16 байт"));
}
