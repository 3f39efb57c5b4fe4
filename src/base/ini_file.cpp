/*
 * Keeps a profile file as a list of raw lines, each with its own line end and a kind (header, key,
 * other) fixed once when the line is made; names and values are parsed from the bytes only when
 * asked. Lookups go through an index, built lazily, of the first header of each folded name and
 * the first line of each key inside it. SetValue patches that index in place, while deletes and
 * renames drop it so that Lookup builds it again. Load or LoadFromBytes fills the lines, ToBytes
 * joins them back byte for byte, and SaveAs writes that result.
 */
#include "base/ini_file.h"

#include "base/safe_file.h"
#include "base/text1251.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {
// Checked on every name and value to be written, since a break inside one would split a stored
// line into two on the next read.
bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Case folding rather than lowering, so names that differ only by letter case compare equal.
QString Folded(const QString& name)
{
    return name.toCaseFolded();
}

const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");
} // namespace

// The encoding is chosen per file from its first bytes; the mark is stripped only from text that
// starts with it, which is the first line.
QString IniFile::Decode(const QByteArray& raw, bool utf8)
{
    if (!utf8)
        return FromCp1251(raw);
    QString text = QString::fromUtf8(raw);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1); // the byte-order mark in front of the first line
    return text;
}

QByteArray IniFile::Encode(const QString& text) const
{
    return m_utf8 ? text.toUtf8() : ToCp1251(text);
}

// Trimmed first, so leading blanks do not hide a '[' or ';' and a line of blanks only parses as
// Other.
IniFile::Parsed IniFile::Parse(const QByteArray& raw) const
{
    return ParseText(Decode(raw, m_utf8).trimmed());
}

// Examples of trimmed text: "Name = Value" gives Key "Name" with value "Value"; "[Strings" gives
// Section "Strings"; "=x" gives Other because the '=' is at 0.
IniFile::Parsed IniFile::ParseText(const QString& text)
{
    Parsed parsed;
    if (text.startsWith(QLatin1Char('['))) {
        // A header without its "]" names the section by the rest of the line,
        // as the platform's profile functions do.
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        parsed.LineKind = Kind::Section;
        // For "[Strings]" the ']' is at 8, so mid(1, 7) gives "Strings"; any text after the ']' is
        // dropped.
        parsed.Name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        return parsed;
    }
    if (text.startsWith(QLatin1Char(';')))
        return parsed; // comment
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return parsed; // no "=", or no key before it
    const QString key = text.left(eq).trimmed();
    if (key.isEmpty())
        return parsed;
    parsed.LineKind = Kind::Key;
    parsed.Name = key;
    // Everything after the first '=' is the value, so "a=b=c" gives key "a" and value "b=c".
    parsed.Value = text.mid(eq + 1).trimmed();
    return parsed;
}

// The kind is stored with the line so that scans can skip comments and blank lines without
// decoding them.
IniFile::Line IniFile::MakeLine(const QByteArray& raw, End end) const
{
    return Line {raw, end, Parse(raw).LineKind};
}

// None marks a last line with no break after it; it writes nothing, so ToBytes reproduces such a
// file exactly.
QByteArray IniFile::EndBytes(End end)
{
    switch (end) {
    case End::CrLf:
        return QByteArrayLiteral("\r\n");
    case End::Lf:
        return QByteArrayLiteral("\n");
    case End::Cr:
        return QByteArrayLiteral("\r");
    case End::None:
        break;
    }
    return {};
}

// Every field is reset first, so a missing or unreadable file never keeps lines, encoding or
// errors of an earlier load.
bool IniFile::Load(const QString& path)
{
    m_lines.clear();
    m_utf8 = false;
    Changed();
    m_path = path;
    m_readFailed = false;
    m_error.clear();
    m_readError.clear();
    QFileInfo info(path);
    m_exists = info.exists();
    // A missing file is no failure: saving the empty profile later creates it.
    if (!m_exists)
        return true;
    const FileRead read = ReadRegularFile(path, MaxFileSize);
    if (!read.Ok()) {
        // The reason is kept apart in m_readError because SaveAs clears m_error but must still
        // report why it refuses.
        m_error = m_readError = read.Error;
        m_readFailed = true;
        return false;
    }
    LoadFromBytes(read.Bytes);
    return true;
}

// Mixed line ends are kept per line, so writing back reproduces them as they were.
void IniFile::LoadFromBytes(const QByteArray& bytes)
{
    m_lines.clear();
    Changed();
    // A file that starts with the UTF-8 byte-order mark is UTF-8 text (an
    // editor saved it so): read, and written where it changes, as UTF-8,
    // the mark kept in front of the first line.
    m_utf8 = bytes.startsWith(Utf8Bom);
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    // Example: "a\r\nb\rc" gives "a" CrLf, "b" Cr and "c" None; a file ending in a line end gets
    // no empty last line, since the loop stops at size.
    while (start < size) {
        qsizetype pos = start;
        while (pos < size && bytes[pos] != '\n' && bytes[pos] != '\r')
            ++pos;
        End end = End::None;
        qsizetype endSize = 0;
        if (pos < size) {
            // A CR directly followed by LF is one end, not a Cr line followed by an empty Lf line.
            if (bytes[pos] == '\r' && pos + 1 < size && bytes[pos + 1] == '\n') {
                end = End::CrLf;
                endSize = 2;
            } else {
                end = bytes[pos] == '\n' ? End::Lf : End::Cr;
                endSize = 1;
            }
        }
        m_lines.append(MakeLine(bytes.mid(start, pos - start), end));
        start = pos + endSize;
    }
    m_lines.squeeze();
}

// The byte-order mark stays part of the first line's Raw, so it is written back with it.
QByteArray IniFile::ToBytes() const
{
    QByteArray out;
    for (const Line& line : m_lines)
        out += line.Raw + EndBytes(line.LineEnd);
    return out;
}

// Streams the file instead of loading it all, and stops at the key or at the end of the first
// section of the wanted name.
QString IniFile::ReadValue(const QString& path, const QString& section, const QString& key)
{
    QFile file;
    if (!OpenRegularFile(file, path, MaxFileSize).isEmpty())
        return {};
    const QString wanted = Folded(section);
    const QString wantedKey = Folded(key);
    bool inSection = false;
    bool firstLine = true;
    bool utf8 = false;
    while (!file.atEnd()) {
        // Lines end with LF, CR LF or a lone CR: split on both.
        QByteArray chunk = file.readLine(MaxFileSize);
        if (firstLine)
            utf8 = chunk.startsWith(Utf8Bom);
        firstLine = false;
        for (const QByteArray& raw : chunk.split('\r')) {
            const Parsed line = ParseText(Decode(raw, utf8).trimmed());
            if (line.LineKind == Kind::Section) {
                if (inSection)
                    return {}; // the first section of the name ended without the key
                inSection = Folded(line.Name) == wanted;
            } else if (inSection && line.LineKind == Kind::Key && Folded(line.Name) == wantedKey) {
                return line.Value;
            }
        }
    }
    return {};
}

bool IniFile::Save()
{
    return SaveAs(m_path);
}

// m_path changes only after a successful write, so a failed SaveAs leaves Save aimed at the old
// path.
bool IniFile::SaveAs(const QString& path)
{
    m_error.clear();
    if (path.isEmpty())
        return false;
    // A file that could not be read is never replaced by what little we hold.
    if (m_readFailed && QFileInfo(path) == QFileInfo(m_path)) {
        m_error = m_readError;
        return false;
    }
    // An empty text back from SaveWholeFile means the write succeeded.
    m_error = SaveWholeFile(path, ToBytes());
    if (!m_error.isEmpty())
        return false;
    m_path = path;
    m_exists = true;
    m_readFailed = false;
    return true;
}

// The separator keeps pairs apart that would otherwise join to the same text: ("ab", "c") and
// ("a", "bc") give different ids.
QString IniFile::KeyId(const QString& section, const QString& key)
{
    return Folded(section.trimmed()) + QLatin1Char('\x1f') + Folded(key.trimmed());
}

// Every stored line number at or after the insertion point moves down by one; without this the
// index would point one line too early.
void IniFile::Inserted(int at)
{
    if (!m_index)
        return;
    for (int& line : m_index->Sections)
        if (line >= at)
            ++line;
    for (int& line : m_index->Keys)
        if (line >= at)
            ++line;
}

// One pass over header and key lines only; Other lines are skipped without being parsed.
const IniFile::Index& IniFile::Lookup() const
{
    if (m_index)
        return *m_index;
    Index index;
    QString section;       // the section the lines belong to
    bool counts = false;   // ... and it is the first of its name
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.LineKind == Kind::Other)
            continue;
        const Parsed parsed = Parse(line.Raw);
        if (line.LineKind == Kind::Section) {
            section = parsed.Name;
            const QString folded = Folded(parsed.Name);
            // A repeated header sets counts to false, so keys under a duplicate section never
            // enter the index, and a key repeated within the first section keeps its first line.
            counts = !index.Sections.contains(folded);
            if (counts) {
                index.Sections.insert(folded, i);
                index.SectionOrder.append(parsed.Name);
            }
        } else if (counts) {
            const QString id = KeyId(section, parsed.Name);
            if (!index.Keys.contains(id))
                index.Keys.insert(id, i);
        }
    }
    // m_index is mutable, so the const readers can build it on first use.
    m_index = std::move(index);
    return *m_index;
}

QStringList IniFile::Sections() const
{
    return Lookup().SectionOrder;
}

bool IniFile::HasSection(const QString& section) const
{
    return Lookup().Sections.contains(Folded(section.trimmed()));
}

// The range ends at the next header of any name or at the end of the file: a header at 3 and the
// next header at 7 give {3, 7}.
QPair<int, int> IniFile::FirstSectionRange(const QString& section) const
{
    const auto found = Lookup().Sections.constFind(Folded(section.trimmed()));
    if (found == Lookup().Sections.cend())
        return {-1, -1};
    const int first = *found;
    int end = first + 1;
    while (end < m_lines.size() && m_lines[end].LineKind != Kind::Section)
        ++end;
    return {first, end};
}

// Walks the lines rather than the index, so entries come in file order; later lines of a key
// already seen are skipped.
QList<IniFile::Entry> IniFile::Entries(const QString& section) const
{
    QList<Entry> entries;
    const auto [first, end] = FirstSectionRange(section);
    if (first < 0)
        return entries;
    QSet<QString> seenKeys; // case-folded, the first of a name wins
    for (int i = first + 1; i < end; ++i) {
        if (m_lines[i].LineKind != Kind::Key)
            continue;
        const Parsed line = Parse(m_lines[i].Raw);
        const QString folded = Folded(line.Name);
        if (seenKeys.contains(folded))
            continue;
        seenKeys.insert(folded);
        entries.append({line.Name, line.Value});
    }
    return entries;
}

// Empty unless all of these hold: the last line has no end, it lies in the first section of the
// name (the range reaches the file's end), and it is not that section's header (first == end - 1).
QString IniFile::UnendedLine(const QString& section) const
{
    if (m_lines.isEmpty() || m_lines.last().LineEnd != End::None)
        return {};
    const auto [first, end] = FirstSectionRange(section);
    if (first < 0 || end != m_lines.size() || first == end - 1)
        return {};
    const QString text = Decode(m_lines.last().Raw, m_utf8).trimmed();
    if (text.startsWith(QLatin1Char(';')))
        return {}; // a comment: nothing of the section is lost with it
    return text;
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
    return Lookup().Keys.contains(KeyId(section, key));
}

QString IniFile::Value(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Index& index = Lookup();
    const auto line = index.Keys.constFind(KeyId(section, key));
    if (line == index.Keys.cend())
        return defaultValue;
    return Parse(m_lines[*line].Raw).Value;
}

// New lines take the end of the first line that has one, so a CR LF file stays CR LF; an empty
// file, or one of a single unended line, gets CrLf.
IniFile::End IniFile::NewLineEnd() const
{
    for (const Line& line : m_lines)
        if (line.LineEnd != End::None)
            return line.LineEnd;
    return End::CrLf;
}

bool IniFile::SetValue(const QString& section, const QString& key, const QString& value)
{
    const QString keyName = key.trimmed();
    const QString sectionName = section.trimmed();
    // A key starting with '[' or ';' is refused because its line would read back as a header or a
    // comment.
    if (keyName.isEmpty() || keyName.contains(QLatin1Char('=')) || keyName.startsWith(QLatin1Char('['))
        || keyName.startsWith(QLatin1Char(';')) || HasLineBreak(keyName) || sectionName.isEmpty()
        || sectionName.contains(QLatin1Char(']')) || HasLineBreak(sectionName) || HasLineBreak(value))
        return false;

    const End eol = NewLineEnd();
    // Written without blanks around '='; reading trims them either way.
    const QByteArray raw = Encode(keyName + QLatin1Char('=') + value);
    const auto [first, end] = FirstSectionRange(sectionName);
    if (first < 0) {
        // The unended last line gets an end first, else the new header would be joined onto it.
        if (!m_lines.isEmpty() && m_lines.last().LineEnd == End::None)
            m_lines.last().LineEnd = eol;
        m_lines.append(MakeLine(Encode(QLatin1Char('[') + sectionName + QLatin1Char(']')), eol));
        m_lines.append(MakeLine(raw, eol));
        // FirstSectionRange has just called Lookup, so m_index holds a value; the two new lines
        // are entered into it instead of building it again.
        Index& index = *m_index; // built by FirstSectionRange
        index.Sections.insert(Folded(sectionName), int(m_lines.size()) - 2);
        index.SectionOrder.append(sectionName);
        index.Keys.insert(KeyId(sectionName, keyName), int(m_lines.size()) - 1);
        return true;
    }
    const auto existing = Lookup().Keys.constFind(KeyId(sectionName, keyName));
    if (existing != Lookup().Keys.cend()) {
        const int at = *existing;
        // Only the bytes change; the line keeps its own end.
        m_lines[at] = MakeLine(raw, m_lines[at].LineEnd);
        return true; // same key on the same line: the index stays right
    }
    // After the last entry of the section, so blank lines that separate it
    // from the next one stay where they are.
    int insertAt = first + 1;
    for (int i = first + 1; i < end; ++i)
        if (m_lines[i].LineKind != Kind::Other || !Decode(m_lines[i].Raw, m_utf8).trimmed().isEmpty())
            insertAt = i + 1;
    // insertAt - 1 is at least the header line, so it is in range; an unended line there gets an
    // end so the new line starts on its own.
    if (m_lines[insertAt - 1].LineEnd == End::None)
        m_lines[insertAt - 1].LineEnd = eol;
    m_lines.insert(insertAt, MakeLine(raw, eol));
    // Inserted runs before the new key is entered, or the new key's own line number would be
    // shifted as well.
    Inserted(insertAt);
    m_index->Keys.insert(KeyId(sectionName, keyName), insertAt);
    return true;
}

bool IniFile::DeleteKey(const QString& section, const QString& key)
{
    const auto [first, end] = FirstSectionRange(section);
    if (first < 0)
        return false;
    const QString folded = Folded(key.trimmed());
    bool removed = false;
    // Walks backwards so that removeAt does not shift lines still to be checked; every line of the
    // key goes, not only the one Value reads.
    for (int i = end - 1; i > first; --i) {
        if (m_lines[i].LineKind == Kind::Key && Folded(Parse(m_lines[i].Raw).Name) == folded) {
            m_lines.removeAt(i);
            removed = true;
        }
    }
    // Removed lines leave stored line numbers stale, so the index is dropped and built again by
    // the next lookup.
    if (removed)
        Changed();
    return removed;
}

bool IniFile::DeleteSection(const QString& section)
{
    bool removed = false;
    // Each pass removes the first section of the name and drops the index, so the next
    // FirstSectionRange finds the next duplicate; the loop ends when none is left.
    for (auto range = FirstSectionRange(section); range.first >= 0; range = FirstSectionRange(section)) {
        m_lines.remove(range.first, range.second - range.first);
        Changed();
        removed = true;
    }
    return removed;
}

bool IniFile::RenameSection(const QString& section, const QString& newName)
{
    const QString name = newName.trimmed();
    // Checked before anything changes, so a false return leaves every line untouched.
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || HasLineBreak(name) || !HasSection(section))
        return false;
    const QString folded = Folded(section.trimmed());
    const QByteArray header = Encode(QLatin1Char('[') + name + QLatin1Char(']'));
    // Every header of the old name gets the same new header bytes; the index is dropped because
    // the section names it holds have changed.
    for (Line& line : m_lines)
        if (line.LineKind == Kind::Section && Folded(Parse(line.Raw).Name) == folded)
            line = MakeLine(header, line.LineEnd);
    Changed();
    return true;
}
