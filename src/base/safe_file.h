#pragma once
// Whole files, saved so that nothing is lost and read so that nothing hangs.
//
// A save writes the new contents beside the old file, makes sure every byte
// reached the disk (each write goes straight to the system, then the file is
// synced), and only then puts the new file in the old one's place. Any write,
// flush or sync error (a full disk, a failing device, a size limit) cancels
// the save: the old file stays whole and no temporary file is left behind.
//
// A read takes regular files only. A pipe would block the read for ever and a
// device (a link to /dev/zero) never ends, so both are refused before a byte
// is read; so is a file larger than the reader allows.
//
// A failure is one line naming the file and the system's reason,
// "/path/file: No space left on device", ready to follow a message.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QFile;

// Who may read a saved file. Logs hold the exchanges of a controller and are
// kept to their owner.
enum class FileAccess { Shared, OwnerOnly };

// Creates or replaces the file with exactly these bytes. Empty when saved,
// else the failure. A target that exists and is not a regular file (a device,
// a pipe, a folder) is refused: it is never replaced by a regular file.
[[nodiscard]] QString SaveWholeFile(const QString& path, QByteArrayView bytes,
                                    FileAccess access = FileAccess::Shared);

// Opens a regular file of at most maxSize bytes for reading; empty when it is
// open, else the failure (the file is then closed). Opening never waits on a
// pipe.
[[nodiscard]] QString OpenRegularFile(QFile& file, const QString& path, qint64 maxSize);

struct FileRead
{
    QByteArray Bytes;
    QString Error; // empty when read
    bool Ok() const { return Error.isEmpty(); }
};
// The whole file, at most maxSize bytes of a regular file.
FileRead ReadRegularFile(const QString& path, qint64 maxSize);

// "file: reason", the file as the system writes its paths.
QString FileFailure(const QString& path, const QString& reason);
// A message with the failure on a line of its own below it (the message
// alone when there is no failure to name).
QString WithFailure(const QString& message, const QString& failure);
