#pragma once
// Profile (INI) files: the language files, the parameter templates file and
// the configuration templates share this one reader and writer.
//
// The files are Windows-1251 text; one that starts with the UTF-8
// byte-order mark is read and written as UTF-8. Section and key names are compared without
// regard to letter case (Cyrillic included); when a name occurs twice the first
// section, and inside it the first key, is the one that counts. Sections and
// keys are listed in file order. Values are used as read, only the blanks
// around them trimmed. Writing a key or deleting a section rewrites the file
// with every other line kept byte for byte, and saving replaces the old file
// atomically. A file is untrusted input: garbage, a line without "=" or a
// header without "]" never stops the rest of the file from being read.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class IniFile
{
public:
    using Entry = QPair<QString, QString>; // key, value

    // Files above this size are refused rather than read into memory. Profile
    // files are small by nature (a language file is some 40 KB, a templates
    // file a few KB a template): a larger one is damaged or not a profile.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    IniFile() = default;

    // Reads the file. A missing file gives an empty profile and true (saving
    // then creates it); a file that exists but cannot be read, or is larger
    // than MaxFileSize, or is no regular file (a pipe, a device), gives an
    // empty profile and false, and Save refuses to overwrite it.
    bool Load(const QString& path);
    void LoadFromBytes(const QByteArray& bytes);
    QByteArray ToBytes() const;

    // One value of a file, reading only as far as the file's first section of
    // that name (the language menu wants only each file's name). Empty when
    // the file, the section or the key is missing or the file is refused.
    static QString ReadValue(const QString& path, const QString& section, const QString& key);

    // Writes the profile to the path it was loaded from, or to another path;
    // the old file stays whole when anything fails.
    bool Save();
    bool SaveAs(const QString& path);
    // Why the last Load or save failed: the file and the system's reason
    // ("/data/ParamTemplates.ini: No space left on device"), empty after one
    // that succeeded.
    const QString& Error() const { return m_error; }

    const QString& Path() const { return m_path; }
    bool Exists() const { return m_exists; }

    QStringList Sections() const;
    bool HasSection(const QString& section) const;
    QStringList Keys(const QString& section) const;
    QList<Entry> Entries(const QString& section) const;
    bool HasKey(const QString& section, const QString& key) const;
    QString Value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // The file's last line when the file ends inside it (text on it but no
    // line end after it, as a file cut short leaves it) and the line lies in
    // the first section of that name: the line's text, trimmed. Empty when
    // the file ends with a line end or the line belongs elsewhere. The
    // program writes a line end after every line it writes.
    QString UnendedLine(const QString& section) const;

    // Sets the first occurrence of the key, or adds it at the end of the first
    // section of that name (adding the section at the end of the file when
    // there is none). Returns false, changing nothing, for names or values
    // that cannot be stored in a profile line (empty key, "=" in a key, "]" in
    // a section name, line breaks anywhere).
    bool SetValue(const QString& section, const QString& key, const QString& value);
    // Removes every line of the key in the first section of that name.
    bool DeleteKey(const QString& section, const QString& key);
    // Removes every section of that name with all its lines, so that no older
    // duplicate surfaces in its place.
    bool DeleteSection(const QString& section);
    // Gives every section of that name the new name (its header line is
    // written anew, every other line stays byte for byte), so no older
    // duplicate surfaces under the old name. Returns false, changing
    // nothing, when there is no such section or the new name cannot be
    // stored in a header line.
    bool RenameSection(const QString& section, const QString& newName);

private:
    enum class Kind : quint8 { Other, Section, Key };
    enum class End : quint8 { None, CrLf, Lf, Cr };
    // A line as it stands in the file, without its end. Names and values are
    // read from it when asked, so a line costs little more than its bytes.
    struct Line
    {
        QByteArray Raw;
        End LineEnd = End::None;
        Kind LineKind = Kind::Other;
    };
    struct Parsed
    {
        Kind LineKind = Kind::Other;
        QString Name;  // section or key name, trimmed
        QString Value; // key value, trimmed
    };
    // A line's text (trimmed) taken apart.
    static Parsed ParseText(const QString& text);
    // A line of this file's text taken apart.
    Parsed Parse(const QByteArray& raw) const;
    Line MakeLine(const QByteArray& raw, End end) const;
    // Text of a line: Windows-1251, or UTF-8 without its byte-order mark.
    static QString Decode(const QByteArray& raw, bool utf8);
    // Bytes of new text in this file's encoding.
    QByteArray Encode(const QString& text) const;
    static QByteArray EndBytes(End end);

    // Where the first section of each name starts, and where the first line
    // of each of its keys lies, so every lookup costs the same however long
    // the file is. Built when first needed; adding a line keeps it up to
    // date, removing lines makes it be built again.
    struct Index
    {
        QHash<QString, int> Sections; // folded name -> header line
        QHash<QString, int> Keys;     // KeyId -> line
        QStringList SectionOrder;     // first spelling, file order
    };
    const Index& Lookup() const;
    void Changed() { m_index.reset(); }
    // Line at was inserted: the lines from it on moved down by one.
    void Inserted(int at);
    static QString KeyId(const QString& section, const QString& key);
    // Index range [first, end) of the lines of the first section called name
    // (header included), or {-1, -1}.
    QPair<int, int> FirstSectionRange(const QString& section) const;
    End NewLineEnd() const;

    QList<Line> m_lines;
    bool m_utf8 = false; // the file starts with the UTF-8 byte-order mark
    mutable std::optional<Index> m_index;
    QString m_path;
    bool m_exists = false;
    bool m_readFailed = false;
    QString m_readError; // why Load failed, given again when a save is refused for it
    QString m_error;
};
