#pragma once
// The store of a fleet's images: a folder per station (DIR/NAME/) holding
// the station's images, each named after the station and the UTC time it
// was read (NAME_20261214T081000.123Z.conf: names sort as the times do), and
// its history (history.tsv), a line per backup or restore run. Each station's
// job touches its own folder alone, so stations run in parallel.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One run of a station, as its history keeps it.
struct FleetHistoryEntry
{
    QDateTime When; // UTC
    QString Command; // "backup", "restore"
    QString Outcome; // as FleetOutcomeName
    int Result = 0;
    QString Image;   // the image's file name in the station's folder; empty when none
    QString Message; // its first line
};

class FleetStore
{
public:
    explicit FleetStore(const QString& folder);

    const QString& Folder() const { return m_folder; }
    QString StationFolder(const QString& name) const;

    // The names of the station folders there are, sorted.
    QStringList Stations() const;

    // The path of the station's newest image; empty when it has none.
    QString LastImage(const QString& name) const;
    // The time an image of the station was read, from its file name; none
    // for a file that is no image of the station's.
    static std::optional<QDateTime> ImageTime(const QString& name, const QString& fileName);
    // The file name of the station's image read at `when`.
    static QString ImageFileName(const QString& name, const QDateTime& when);

    // Stores an image's bytes as the station's image read at `when` (a
    // later millisecond when one of that time is there already), creating
    // the station's folder: the path, or empty with the failure in *error.
    // The file is whole or not there.
    QString StoreImage(const QString& name, const QDateTime& when, const QByteArray& bytes, QString* error) const;

    // Adds a line to the station's history; empty, or the failure. The old
    // history stays whole when it cannot be saved.
    QString AddHistory(const QString& name, const FleetHistoryEntry& entry) const;
    // The station's history, oldest first; lines that cannot be read (a
    // hand-edited file) are passed over.
    QList<FleetHistoryEntry> History(const QString& name) const;

private:
    QString m_folder;
};
