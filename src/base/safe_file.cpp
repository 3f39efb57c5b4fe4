#include "base/safe_file.h"

#include "base/message_format.h"
#include "base/own_messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr int MsgNotRegular = 600; // "not a regular file"
constexpr int MsgTooLarge = 601;   // "larger than %s bytes"
constexpr int MsgShortWrite = 602; // a write took less than it was given, with no reason

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The system's reason for a failed write, taken before the save is
// cancelled (cancelling replaces it with a text of its own).
QString WriteReason(const QFileDevice& file)
{
    const QString reason = file.errorString();
    return file.error() == QFileDevice::NoError || reason.isEmpty() ? OwnMessage(MsgShortWrite) : reason;
}

// Makes the written bytes durable and reports the device's failure to do so:
// a disk that takes writes into its cache can still fail them here.
bool SyncToDisk(QFileDevice& file, QString& reason)
{
    const int handle = file.handle();
    if (handle < 0)
        return true;
#ifdef Q_OS_WIN
    if (::_commit(handle) == 0)
        return true;
#else
    if (::fsync(handle) == 0)
        return true;
    if (errno == EINVAL || errno == EROFS)
        return true; // a file that cannot be synced (a special file system): nothing more to check
#endif
    reason = SystemReason(errno);
    return false;
}
} // namespace

QString FileFailure(const QString& path, const QString& reason)
{
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
}

QString WithFailure(const QString& message, const QString& failure)
{
    return failure.isEmpty() ? message : message + QLatin1Char('\n') + failure;
}

QString SaveWholeFile(const QString& path, QByteArrayView bytes, FileAccess access)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return FileFailure(path, OwnMessage(MsgNotRegular));
    QSaveFile file(path);
    // Unbuffered, so each write reaches the system at once and its error is
    // seen here: a buffered write would only fail in the final flush, which
    // the commit does not count as a write error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return FileFailure(path, file.errorString());
    const auto cancel = [&](const QString& reason) {
        file.cancelWriting(); // the temporary goes with the object
        return FileFailure(path, reason);
    };
    if (access == FileAccess::OwnerOnly
        && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return cancel(file.errorString());
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return cancel(WriteReason(file));
        done += written;
    }
    if (!file.flush())
        return cancel(WriteReason(file));
    if (QString reason; !SyncToDisk(file, reason))
        return cancel(reason);
    if (!file.commit())
        return FileFailure(path, file.errorString());
    return {};
}

QString OpenRegularFile(QFile& file, const QString& path, qint64 maxSize)
{
    file.close();
    qint64 size = 0;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return FileFailure(path, OwnMessage(MsgNotRegular));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileFailure(path, file.errorString());
    size = file.size();
#else
    // Opened without waiting, then looked at through the open handle: a pipe
    // opened for reading would wait for a writer, and a name looked at before
    // it is opened may be something else by the time it is.
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return FileFailure(path, SystemReason(errno));
    struct stat status {};
    if (::fstat(handle, &status) != 0) {
        const int error = errno;
        ::close(handle);
        return FileFailure(path, SystemReason(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(handle);
        return FileFailure(path, OwnMessage(MsgNotRegular));
    }
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        return FileFailure(path, file.errorString());
    }
    size = status.st_size;
#endif
    if (size > maxSize) {
        file.close();
        return FileFailure(path, FormatMessage(OwnMessage(MsgTooLarge), QString::number(maxSize)));
    }
    return {};
}

FileRead ReadRegularFile(const QString& path, qint64 maxSize)
{
    FileRead read;
    QFile file;
    read.Error = OpenRegularFile(file, path, maxSize);
    if (!read.Ok())
        return read;
    // Read in blocks up to one byte past the limit, whatever size the file
    // claimed: a file that grew meanwhile is refused instead of filling the
    // memory, and one that claims no size (as some system files do) is read
    // whole.
    constexpr qint64 Block = 64 * 1024;
    for (;;) {
        const qint64 want = qMin(Block, maxSize + 1 - read.Bytes.size());
        if (want <= 0)
            break;
        const QByteArray block = file.read(want);
        if (file.error() != QFileDevice::NoError) {
            read.Error = FileFailure(path, file.errorString());
            read.Bytes.clear();
            return read;
        }
        if (block.isEmpty())
            break;
        read.Bytes += block;
    }
    if (read.Bytes.size() > maxSize) {
        read.Bytes.clear();
        read.Error = FileFailure(path, FormatMessage(OwnMessage(MsgTooLarge), QString::number(maxSize)));
    }
    return read;
}
