#pragma once
// Disks that fail the program's writes, for the tests of its saves.
//
// A full file system: a small tmpfs mounted over a temporary folder and
// filled up, where the test may mount (as root, as CI runs); skipped
// elsewhere. A file size limit (RLIMIT_FSIZE): the system fails every write
// past a few bytes with EFBIG, on any file system and for any user, so the
// same failure is tested everywhere. Both fail the write itself, not the
// opening of the file, which is the path that used to lose the old file.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// How a disk fails a save.
enum class DiskFault { Full, SizeLimit };

inline const char* DiskFaultName(DiskFault fault)
{
    return fault == DiskFault::Full ? "full file system" : "file size limit";
}

// The system's reason for the fault, as a failure message must name it.
inline QString DiskFaultReason(DiskFault fault)
{
    return QString::fromLocal8Bit(std::strerror(fault == DiskFault::Full ? ENOSPC : EFBIG));
}

// The file size limit every write of this process or a child runs into.
inline constexpr rlim_t FaultySizeLimit = 16;

// Sets the limit for the calling process and makes the system fail the
// write (EFBIG) instead of killing the writer (SIGXFSZ). Safe to call in a
// child between fork and exec.
inline void ApplyFileSizeLimit()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = FaultySizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The limit for this process while the object lives; the soft limit goes
// back to what it was (an unprivileged process may raise it up to the hard
// limit again).
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_oldSignal);
        ApplyFileSizeLimit();
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::sigaction(SIGXFSZ, &m_oldSignal, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old {};
    struct sigaction m_oldSignal {};
};

// A folder for the test's files. For DiskFault::Full it is a 64 KB tmpfs,
// mounted when the test may mount and unmounted when the object goes; Fill()
// then takes all its free space. Skip() tells why a fault cannot be made.
class FaultyFolder
{
public:
    explicit FaultyFolder(DiskFault fault)
        : m_fault(fault)
    {
        if (fault != DiskFault::Full)
            return;
        if (::geteuid() != 0) {
            m_skip = QStringLiteral("mounting a small file system needs root");
            return;
        }
        if (::mount("nm40-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=64k") != 0) {
            m_skip = QStringLiteral("tmpfs cannot be mounted here: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~FaultyFolder()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FaultyFolder(const FaultyFolder&) = delete;
    FaultyFolder& operator=(const FaultyFolder&) = delete;

    const QString& Skip() const { return m_skip; }
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

    // The names in the folder, sorted; the filler of a full one left out.
    QStringList Names() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                         QDir::Name);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

    // Takes what space is left (a full file system) and runs what while the
    // disk fails writes: the size limit is applied around it.
    void Failing(const std::function<void()>& what)
    {
        if (m_fault == DiskFault::Full) {
            Fill();
            what();
        } else {
            FileSizeLimit limit;
            what();
        }
    }

    // For a child process: the size limit is applied in the child only.
    void Prepare(QProcess& process)
    {
        if (m_fault == DiskFault::Full)
            Fill();
        else
            process.setChildProcessModifier([] { ApplyFileSizeLimit(); });
    }

private:
    void Fill()
    {
        QFile filler(m_dir.filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) > 0) {
        }
        ASSERT_EQ(filler.error(), QFileDevice::ResourceError) << "the file system did not fill up";
    }

    DiskFault m_fault;
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skip;
};

#define NM40_SKIP_UNLESS_FAULTY(folder)                   \
    do {                                                 \
        if (!(folder).Skip().isEmpty())                  \
            GTEST_SKIP() << qPrintable((folder).Skip()); \
    } while (false)
