#include "fleet/stations_file.h"

#include "base/safe_file.h"
#include "link/network_address.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
constexpr qsizetype MaxNameLength = 100;
constexpr int MaxBaud = 10000000;

enum class Column { Name, Port, Password, Baud, Echo };

struct ColumnName
{
    Column Kind;
    QLatin1StringView Text;
};

constexpr std::array<ColumnName, 5> ColumnNames {{
    {Column::Name, QLatin1StringView("name")},
    {Column::Port, QLatin1StringView("port")},
    {Column::Password, QLatin1StringView("password")},
    {Column::Baud, QLatin1StringView("baud")},
    {Column::Echo, QLatin1StringView("echo")},
}};

std::optional<Column> ColumnOf(const QString& header)
{
    for (const ColumnName& column : ColumnNames)
        if (header.compare(column.Text, Qt::CaseInsensitive) == 0)
            return column.Kind;
    return std::nullopt;
}

QString NameOf(Column kind)
{
    for (const ColumnName& column : ColumnNames)
        if (column.Kind == kind)
            return column.Text;
    return {};
}

QString At(const QString& fileName, int line, int column, const QString& what)
{
    return QStringLiteral("%1:%2:%3: %4").arg(fileName, QString::number(line), QString::number(column), what);
}

QString Counted(qsizetype count, const char* what)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1StringView(what), QLatin1StringView(count == 1 ? "" : "s"));
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One line cut into its values, or where it cannot be.
struct SplitLine
{
    QStringList Values;
    int ProblemColumn = 0;
    QString Problem;
};

// The values of a line. Cut as bytes: the separator and the quote are ASCII,
// and no byte of a UTF-8 sequence is, so each value is decoded on its own and
// text that is not UTF-8 is found in the value that holds it. A quote must
// close on its own line: no value of a station may hold a line break, and a
// quote left open is then told where it was opened instead of swallowing
// the stations below it.
SplitLine Split(QByteArrayView line, char separator)
{
    SplitLine split;
    const auto refuse = [&](int column, const char* problem) {
        split.ProblemColumn = column;
        split.Problem = QLatin1StringView(problem);
        return split;
    };
    const qsizetype n = line.size();
    qsizetype i = 0;
    for (int column = 1;; ++column) {
        while (i < n && IsBlank(line[i]))
            ++i;
        QByteArray raw;
        const bool quoted = i < n && line[i] == '"';
        if (quoted) {
            for (++i;; ++i) {
                if (i >= n)
                    return refuse(column, "a quote that is not closed on its line");
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        raw += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                raw += line[i];
            }
            while (i < n && IsBlank(line[i]))
                ++i;
            if (i < n && line[i] != separator)
                return refuse(column, "text after the closing quote; quote the whole value");
        } else {
            const qsizetype start = i;
            for (; i < n && line[i] != separator; ++i)
                if (line[i] == '"')
                    return refuse(column, "a quote inside a value that does not start with one; quote the whole value "
                                          "and double the quote inside it");
            raw = line.sliced(start, i - start).toByteArray();
        }
        // The file's byte order mark is taken off before: one in a value is
        // text like any other.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                         | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder.decode(raw);
        if (decoder.hasError())
            return refuse(column, "text that is not UTF-8");
        split.Values << (quoted ? text : text.trimmed());
        if (i >= n)
            return split;
        ++i; // past the separator
    }
}

// The header line's separator: the first "," or ";" outside quotes (a
// header of one column has none: ",").
char SeparatorOf(QByteArrayView header)
{
    bool inQuotes = false;
    for (const char c : header) {
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == ',' || c == ';'))
            return c;
    }
    return ',';
}

bool IsControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// Names Windows keeps for its devices, with or without an extension: a
// folder of that name cannot be made there.
bool IsWindowsDeviceName(const QString& name)
{
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9]) *(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

QString PortProblem(const QString& port)
{
    if (port.isEmpty())
        return QStringLiteral("empty port");
    if (std::any_of(port.begin(), port.end(), IsControl))
        return QStringLiteral("the port name holds a control character");
    QString error;
    if (IsNetworkPortName(port) && !ParseNetworkAddress(port, &error))
        return error;
    return {};
}

std::optional<int> BaudOf(const QString& text)
{
    if (text.isEmpty() || text.size() > 8
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return std::nullopt;
    const int baud = text.toInt();
    if (baud < 1 || baud > MaxBaud)
        return std::nullopt;
    return baud;
}

std::optional<bool> EchoOf(const QString& text)
{
    if (text.compare(QLatin1StringView("yes"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1StringView("no"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// The path as a shell takes it, for the command a message suggests.
QString ShellWord(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+=@%-]+$"));
    QString word = path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
    if (plain.match(word).hasMatch())
        return word;
    return QLatin1Char('\'') + word.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// The parse of one file, line by line.
class Parser
{
public:
    explicit Parser(const QString& fileName) : m_fileName(fileName) {}

    StationsFile Parse(QByteArrayView bytes)
    {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        const QList<QByteArray> lines = QByteArray(bytes.data(), bytes.size()).split('\n');
        int headerLine = 0;
        for (qsizetype index = 0; index < lines.size(); ++index) {
            QByteArray line = lines[index];
            if (line.endsWith('\r'))
                line.chop(1);
            const QByteArray trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith('#'))
                continue;
            const int number = int(index + 1);
            if (headerLine == 0) {
                headerLine = number;
                if (!TakeHeader(line, number))
                    return Refused();
            } else if (!TakeStation(line, number)) {
                return Refused();
            }
        }
        if (headerLine == 0)
            return Refused(1, 0, QStringLiteral("no header line: the file holds no stations"));
        if (m_file.Stations.isEmpty())
            return Refused(headerLine, 0, QStringLiteral("no stations below the header line"));
        return m_file;
    }

private:
    StationsFile Refused(int line, int column, const QString& what)
    {
        m_file.Problem = At(m_fileName, line, column, what);
        return Refused();
    }
    StationsFile Refused()
    {
        m_file.Stations.clear();
        return m_file;
    }
    bool Refuse(int line, int column, const QString& what)
    {
        m_file.Problem = At(m_fileName, line, column, what);
        return false;
    }

    bool TakeHeader(QByteArrayView line, int number)
    {
        m_separator = SeparatorOf(line);
        const SplitLine split = Split(line, m_separator);
        if (!split.Problem.isEmpty())
            return Refuse(number, split.ProblemColumn, split.Problem);
        QHash<Column, int> seen;
        for (qsizetype i = 0; i < split.Values.size(); ++i) {
            const int column = int(i + 1);
            const QString& header = split.Values[i];
            const std::optional<Column> kind = ColumnOf(header);
            if (!kind)
                return Refuse(number, column,
                              header.isEmpty() ? QStringLiteral("a column without a name")
                                               : QStringLiteral("unknown column \"%1\" (the columns are name, port, "
                                                                "password, baud, echo)")
                                                     .arg(header));
            if (seen.contains(*kind))
                return Refuse(number, column,
                              QStringLiteral("column \"%1\" named twice (first as column %2)")
                                  .arg(NameOf(*kind))
                                  .arg(seen.value(*kind)));
            seen.insert(*kind, column);
            m_columns << *kind;
        }
        for (const Column required : {Column::Name, Column::Port})
            if (!seen.contains(required))
                return Refuse(number, 0, QStringLiteral("no column \"%1\"").arg(NameOf(required)));
        m_file.HasPasswordColumn = seen.contains(Column::Password);
        return true;
    }

    bool TakeStation(QByteArrayView line, int number)
    {
        const SplitLine split = Split(line, m_separator);
        if (!split.Problem.isEmpty())
            return Refuse(number, split.ProblemColumn, split.Problem);
        // A row of separators alone is what a spreadsheet leaves of a row
        // emptied: blank like an empty line.
        if (std::all_of(split.Values.begin(), split.Values.end(), [](const QString& value) { return value.isEmpty(); }))
            return true;
        if (split.Values.size() != m_columns.size())
            return Refuse(number, 0,
                          QStringLiteral("%1 where the header line names %2")
                              .arg(Counted(split.Values.size(), "value"), Counted(m_columns.size(), "column")));
        FleetStation station;
        station.Line = number;
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const int column = int(i + 1);
            const QString& value = split.Values[i];
            switch (m_columns[i]) {
            case Column::Name:
                if (value.isEmpty())
                    return Refuse(number, column, QStringLiteral("empty name"));
                if (const QString problem = StationNameProblem(value); !problem.isEmpty())
                    return Refuse(number, column, problem);
                // The store's folders may stand on a disk that ignores case,
                // where two such names would share one folder.
                if (const int first = m_names.value(value.toCaseFolded()); first != 0)
                    return Refuse(number, column,
                                  QStringLiteral("station \"%1\" named twice, on lines %2 and %3 (names that differ in "
                                                 "case only count as one)")
                                      .arg(value, QString::number(first), QString::number(number)));
                m_names.insert(value.toCaseFolded(), number);
                station.Name = value;
                break;
            case Column::Port:
                if (const QString problem = PortProblem(value); !problem.isEmpty())
                    return Refuse(number, column, problem);
                // Two stations on one line would talk across each other
                // (COM3 and com3 are one port on Windows).
                if (const int first = m_ports.value(value.toCaseFolded()); first != 0)
                    return Refuse(number, column,
                                  QStringLiteral("port \"%1\" named twice, on lines %2 and %3: each station has a line of its own")
                                      .arg(value, QString::number(first), QString::number(number)));
                m_ports.insert(value.toCaseFolded(), number);
                station.Port = value;
                break;
            case Column::Password:
                station.Password = value;
                break;
            case Column::Baud:
                if (!value.isEmpty()) {
                    station.Baud = BaudOf(value);
                    if (!station.Baud)
                        return Refuse(number, column,
                                      QStringLiteral("baud \"%1\" is no rate from 1 to %2").arg(value, QString::number(MaxBaud)));
                }
                break;
            case Column::Echo:
                if (!value.isEmpty()) {
                    station.Echo = EchoOf(value);
                    if (!station.Echo)
                        return Refuse(number, column, QStringLiteral("echo \"%1\" is neither yes nor no").arg(value));
                }
                break;
            }
        }
        m_file.Stations << station;
        return true;
    }

    const QString m_fileName;
    StationsFile m_file;
    char m_separator = ',';
    QList<Column> m_columns;
    // Each name and port taken, case-folded, and its line.
    QHash<QString, int> m_names;
    QHash<QString, int> m_ports;
};
} // namespace

QString StationNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("empty name");
    // Told without the name: a control character would reach the terminal.
    if (std::any_of(name.begin(), name.end(), IsControl))
        return QStringLiteral("the name holds a control character, which no folder name may hold");
    if (name == QLatin1StringView(".") || name == QLatin1StringView(".."))
        return QStringLiteral("name \"%1\" is no folder name").arg(name);
    for (const QChar c : name)
        if (QLatin1StringView("/\\<>:\"|?*").contains(c))
            return QStringLiteral("name \"%1\" holds \"%2\", which no folder name may hold").arg(name, QString(c));
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("name \"%1\" ends in a %2, which Windows drops from a folder's name")
            .arg(name, name.endsWith(QLatin1Char('.')) ? QStringLiteral("dot") : QStringLiteral("space"));
    if (const qsizetype length = name.toUcs4().size(); length > MaxNameLength)
        return QStringLiteral("the name is %1 characters long, at most %2 are allowed").arg(length).arg(MaxNameLength);
    if (IsWindowsDeviceName(name))
        return QStringLiteral("name \"%1\" is a device of Windows, no folder name").arg(name);
    return {};
}

StationsFile ParseStationsFile(QByteArrayView bytes, const QString& fileName)
{
    return Parser(fileName).Parse(bytes);
}

StationsFile ReadStationsFile(const QString& path)
{
    StationsFile refused;
    QFile file;
    refused.Problem = OpenRegularFile(file, path, MaxStationsFileSize);
    if (!refused.Ok())
        return refused;
#ifndef Q_OS_WIN
    // The mode of the file opened, not of whatever the name leads to later.
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0) {
        refused.Problem = FileFailure(path, QString::fromLocal8Bit(std::strerror(errno)));
        return refused;
    }
#endif
    // One byte past the limit: a file that grew since it was opened is
    // refused, not read in part.
    const QByteArray bytes = file.read(MaxStationsFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        refused.Problem = FileFailure(path, file.errorString());
        return refused;
    }
    if (bytes.size() > MaxStationsFileSize) {
        refused.Problem = FileFailure(path, QStringLiteral("larger than %1 bytes").arg(MaxStationsFileSize));
        return refused;
    }
    StationsFile parsed = ParseStationsFile(bytes, path);
#ifndef Q_OS_WIN
    // Passwords are for the owner's eyes: a file that group or others may
    // read is refused however sound it is, before any password is used.
    // Windows has no such mode: who reads a file there is decided by the
    // access list of its folder, which a user's own folders keep to the user.
    const mode_t readable = S_IRGRP | S_IROTH;
    if (parsed.HasPasswordColumn && (status.st_mode & readable) != 0) {
        refused.HasPasswordColumn = true;
        refused.Problem = QStringLiteral("%1: mode %2 lets others read the passwords; run chmod 600 %3")
                              .arg(QDir::toNativeSeparators(path),
                                   QStringLiteral("%1").arg(uint(status.st_mode & 07777), 4, 8, QLatin1Char('0')),
                                   ShellWord(path));
        return refused;
    }
#endif
    return parsed;
}
