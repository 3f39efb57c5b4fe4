/*
 * Keeps each station's images and history in a folder named after the station inside the store's
 * folder. Image names carry the UTC read time, so LastImage finds the newest by parsing names back
 * through ImageTime rather than by file dates. The history is a tab-separated file that AddHistory
 * rewrites whole and History reads back, skipping lines it cannot parse.
 */
#include "fleet/fleet_store.h"

#include "base/safe_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

namespace {
const QString ImageSuffix = QStringLiteral(".conf");
const QString HistoryFile = QStringLiteral("history.tsv");
// The time in an image's name: sortable, UTC, to the millisecond.
const QString NameTimeFormat = QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'");
const QString HistoryTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");
// A history holds years of daily runs in well under this.
constexpr qint64 HistoryMaxSize = 16 * 1024 * 1024;

// A field of a history line: one line, no tab.
QString Field(const QString& text)
{
    // Only the first line is kept and tabs become spaces, so no field can split a history line or
    // shift its columns.
    QString field = text.section(QLatin1Char('\n'), 0, 0);
    field.replace(QLatin1Char('\t'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    return field;
}
} // namespace

FleetStore::FleetStore(const QString& folder)
    : m_folder(folder)
{
}

QString FleetStore::StationFolder(const QString& name) const
{
    return QDir(m_folder).filePath(name);
}

QStringList FleetStore::Stations() const
{
    return QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QString FleetStore::ImageFileName(const QString& name, const QDateTime& when)
{
    return name + QLatin1Char('_') + when.toUTC().toString(NameTimeFormat) + ImageSuffix;
}

std::optional<QDateTime> FleetStore::ImageTime(const QString& name, const QString& fileName)
{
    const QString prefix = name + QLatin1Char('_');
    if (!fileName.startsWith(prefix) || !fileName.endsWith(ImageSuffix))
        return std::nullopt;
    // For station "A" and file "A_20261214T081000.123Z.conf", the stamp is the text between the
    // 2-character prefix and the 5-character suffix; a file of a station "A_B" also starts with
    // "A_", but its stamp fails to parse and it is refused.
    const QString stamp = fileName.mid(prefix.size(), fileName.size() - prefix.size() - ImageSuffix.size());
    // The 'Z' is literal text in the format, so the parsed time carries no UTC zone; setting it
    // afterwards keeps the written clock fields.
    QDateTime when = QDateTime::fromString(stamp, NameTimeFormat);
    if (!when.isValid())
        return std::nullopt;
    when.setTimeZone(QTimeZone::utc());
    return when;
}

QString FleetStore::LastImage(const QString& name) const
{
    const QDir folder(StationFolder(name));
    QString newest;
    std::optional<QDateTime> newestTime;
    // A .conf file that is not this station's image is skipped.
    for (const QFileInfo& file : folder.entryInfoList({QLatin1Char('*') + ImageSuffix}, QDir::Files)) {
        const std::optional<QDateTime> when = ImageTime(name, file.fileName());
        if (when && (!newestTime || *when > *newestTime)) {
            newestTime = when;
            newest = file.filePath();
        }
    }
    return newest;
}

QString FleetStore::StoreImage(const QString& name, const QDateTime& when, const QByteArray& bytes, QString* error) const
{
    const QString folder = StationFolder(name);
    if (!QDir().mkpath(folder)) {
        *error = FileFailure(folder, QStringLiteral("cannot create the folder"));
        return {};
    }
    // Two images of one station within a millisecond: the later one takes
    // the next free millisecond, so none replaces another.
    QDateTime stamp = when.toUTC();
    QString path = QDir(folder).filePath(ImageFileName(name, stamp));
    // A second image at 08:10:00.123 finds the first one's file and is saved as 08:10:00.124.
    while (QFileInfo::exists(path)) {
        stamp = stamp.addMSecs(1);
        path = QDir(folder).filePath(ImageFileName(name, stamp));
    }
    if (const QString failure = SaveWholeFile(path, bytes); !failure.isEmpty()) {
        *error = failure;
        return {};
    }
    return path;
}

QString FleetStore::AddHistory(const QString& name, const FleetHistoryEntry& entry) const
{
    const QString folder = StationFolder(name);
    if (!QDir().mkpath(folder))
        return FileFailure(folder, QStringLiteral("cannot create the folder"));
    const QString path = QDir(folder).filePath(HistoryFile);
    QByteArray history;
    // An existing history that cannot be read stops the add, so it is never replaced by a single
    // line.
    if (QFileInfo::exists(path)) {
        const FileRead old = ReadRegularFile(path, HistoryMaxSize);
        if (!old.Ok())
            return old.Error;
        history = old.Bytes;
        // A hand-edited last line without a newline is ended first, so the new entry starts a line
        // of its own.
        if (!history.isEmpty() && !history.endsWith('\n'))
            history += '\n';
    }
    const QStringList fields {entry.When.toUTC().toString(HistoryTimeFormat), Field(entry.Command), Field(entry.Outcome),
                              QString::number(entry.Result), Field(entry.Image), Field(entry.Message)};
    history += fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    return SaveWholeFile(path, history);
}

QList<FleetHistoryEntry> FleetStore::History(const QString& name) const
{
    QList<FleetHistoryEntry> entries;
    const FileRead read = ReadRegularFile(QDir(StationFolder(name)).filePath(HistoryFile), HistoryMaxSize);
    // A missing or unreadable history gives an empty list, with no error told.
    if (!read.Ok())
        return entries;
    for (const QByteArray& line : read.Bytes.split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        // A line without exactly six fields, such as the empty piece after the final newline, is
        // skipped.
        if (fields.size() != 6)
            continue;
        FleetHistoryEntry entry;
        entry.When = QDateTime::fromString(fields[0], HistoryTimeFormat);
        bool ok = false;
        entry.Result = fields[3].toInt(&ok);
        if (!entry.When.isValid() || !ok)
            continue;
        entry.When.setTimeZone(QTimeZone::utc());
        entry.Command = fields[1];
        entry.Outcome = fields[2];
        entry.Image = fields[4];
        entry.Message = fields[5];
        entries << entry;
    }
    return entries;
}
