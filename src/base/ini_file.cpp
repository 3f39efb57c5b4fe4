#include "base/ini_file.h"

#include "base/text1251.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {
bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}
} // namespace

IniFile::Line IniFile::MakeLine(const QByteArray& raw, const QByteArray& end)
{
    Line line;
    line.Raw = raw;
    line.End = end;
    const QString text = FromCp1251(raw).trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        // A header without its "]" names the section by the rest of the line,
        // as the platform's profile functions do.
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        line.LineKind = Kind::Section;
        line.Name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        return line;
    }
    if (text.startsWith(QLatin1Char(';')))
        return line; // comment
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return line; // no "=", or no key before it
    const QString key = text.left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.LineKind = Kind::Key;
    line.Name = key;
    line.Value = text.mid(eq + 1).trimmed();
    return line;
}

bool IniFile::Load(const QString& path)
{
    m_lines.clear();
    m_path = path;
    m_readFailed = false;
    QFileInfo info(path);
    m_exists = info.exists();
    if (!m_exists)
        return true;
    QFile file(path);
    if (!info.isFile() || info.size() > MaxFileSize || !file.open(QIODevice::ReadOnly)) {
        m_readFailed = true;
        return false;
    }
    // Read at most one byte past the limit, so a file that grew meanwhile is
    // still refused instead of filling the memory.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize || file.error() != QFileDevice::NoError) {
        m_readFailed = true;
        return false;
    }
    LoadFromBytes(bytes);
    return true;
}

void IniFile::LoadFromBytes(const QByteArray& bytes)
{
    m_lines.clear();
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    while (start < size) {
        qsizetype pos = start;
        while (pos < size && bytes[pos] != '\n' && bytes[pos] != '\r')
            ++pos;
        QByteArray end;
        if (pos < size) {
            if (bytes[pos] == '\r' && pos + 1 < size && bytes[pos + 1] == '\n')
                end = QByteArrayLiteral("\r\n");
            else
                end = QByteArray(1, bytes[pos]);
        }
        m_lines.append(MakeLine(bytes.mid(start, pos - start), end));
        start = pos + end.size();
    }
}

QByteArray IniFile::ToBytes() const
{
    QByteArray out;
    for (const Line& line : m_lines)
        out += line.Raw + line.End;
    return out;
}

bool IniFile::Save()
{
    return SaveAs(m_path);
}

bool IniFile::SaveAs(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A file that could not be read is never replaced by what little we hold.
    if (m_readFailed && QFileInfo(path) == QFileInfo(m_path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = ToBytes();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    m_path = path;
    m_exists = true;
    m_readFailed = false;
    return true;
}

QStringList IniFile::Sections() const
{
    QStringList names;
    QSet<QString> seen;
    for (const Line& line : m_lines) {
        if (line.LineKind != Kind::Section)
            continue;
        const QString folded = line.Name.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        names.append(line.Name);
    }
    return names;
}

bool IniFile::HasSection(const QString& section) const
{
    return FirstSectionRange(section).first >= 0;
}

QPair<int, int> IniFile::FirstSectionRange(const QString& section) const
{
    const int count = int(m_lines.size());
    for (int i = 0; i < count; ++i) {
        if (m_lines[i].LineKind != Kind::Section || !SameName(m_lines[i].Name, section))
            continue;
        int end = i + 1;
        while (end < count && m_lines[end].LineKind != Kind::Section)
            ++end;
        return {i, end};
    }
    return {-1, -1};
}

QList<IniFile::Entry> IniFile::Entries(const QString& section) const
{
    QList<Entry> entries;
    const auto [first, end] = FirstSectionRange(section);
    if (first < 0)
        return entries;
    QSet<QString> seenKeys; // case-folded, the first of a name wins
    for (int i = first + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.LineKind != Kind::Key)
            continue;
        const QString folded = line.Name.toCaseFolded();
        if (seenKeys.contains(folded))
            continue;
        seenKeys.insert(folded);
        entries.append({line.Name, line.Value});
    }
    return entries;
}

QStringList IniFile::Keys(const QString& section) const
{
    QStringList keys;
    for (const Entry& entry : Entries(section))
        keys.append(entry.first);
    return keys;
}

bool IniFile::HasKey(const QString& section, const QString& key) const
{
    const auto [first, end] = FirstSectionRange(section);
    for (int i = first + 1; first >= 0 && i < end; ++i)
        if (m_lines[i].LineKind == Kind::Key && SameName(m_lines[i].Name, key))
            return true;
    return false;
}

QString IniFile::Value(const QString& section, const QString& key, const QString& defaultValue) const
{
    const auto [first, end] = FirstSectionRange(section);
    for (int i = first + 1; first >= 0 && i < end; ++i)
        if (m_lines[i].LineKind == Kind::Key && SameName(m_lines[i].Name, key))
            return m_lines[i].Value;
    return defaultValue;
}

QByteArray IniFile::NewLineEnd() const
{
    for (const Line& line : m_lines)
        if (!line.End.isEmpty())
            return line.End;
    return QByteArrayLiteral("\r\n");
}

bool IniFile::SetValue(const QString& section, const QString& key, const QString& value)
{
    const QString keyName = key.trimmed();
    const QString sectionName = section.trimmed();
    if (keyName.isEmpty() || keyName.contains(QLatin1Char('=')) || keyName.startsWith(QLatin1Char('['))
        || keyName.startsWith(QLatin1Char(';')) || HasLineBreak(keyName) || sectionName.isEmpty()
        || sectionName.contains(QLatin1Char(']')) || HasLineBreak(sectionName) || HasLineBreak(value))
        return false;

    const QByteArray eol = NewLineEnd();
    const QByteArray raw = ToCp1251(keyName + QLatin1Char('=') + value);
    auto [first, end] = FirstSectionRange(sectionName);
    if (first < 0) {
        if (!m_lines.isEmpty() && m_lines.last().End.isEmpty())
            m_lines.last().End = eol;
        m_lines.append(MakeLine(ToCp1251(QLatin1Char('[') + sectionName + QLatin1Char(']')), eol));
        m_lines.append(MakeLine(raw, eol));
        return true;
    }
    for (int i = first + 1; i < end; ++i) {
        if (m_lines[i].LineKind == Kind::Key && SameName(m_lines[i].Name, keyName)) {
            m_lines[i] = MakeLine(raw, m_lines[i].End);
            return true;
        }
    }
    // After the last entry of the section, so blank lines that separate it
    // from the next one stay where they are.
    int insertAt = first + 1;
    for (int i = first + 1; i < end; ++i)
        if (m_lines[i].LineKind != Kind::Other || !FromCp1251(m_lines[i].Raw).trimmed().isEmpty())
            insertAt = i + 1;
    if (m_lines[insertAt - 1].End.isEmpty())
        m_lines[insertAt - 1].End = eol;
    m_lines.insert(insertAt, MakeLine(raw, eol));
    return true;
}

bool IniFile::DeleteKey(const QString& section, const QString& key)
{
    auto [first, end] = FirstSectionRange(section);
    if (first < 0)
        return false;
    bool removed = false;
    for (int i = end - 1; i > first; --i) {
        if (m_lines[i].LineKind == Kind::Key && SameName(m_lines[i].Name, key)) {
            m_lines.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

bool IniFile::DeleteSection(const QString& section)
{
    bool removed = false;
    for (auto range = FirstSectionRange(section); range.first >= 0; range = FirstSectionRange(section)) {
        m_lines.remove(range.first, range.second - range.first);
        removed = true;
    }
    return removed;
}
