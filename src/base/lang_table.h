#pragma once
// The active message table (LangTable): every text shown at run time is
// fetched from it by number. It is the process's, read by the jobs of every
// line at once: the faces apply a language (the only change) while no job
// runs. The parameter texts of the active language are
// kept for whoever builds the parameter catalogue from them; ParamText reads
// a table only while such a build makes it active.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class IniFile;

// An ordered list of key=value lines. Lookups ignore letter case; the first
// line of a key is the one that counts.
class TextTable
{
public:
    using Line = QPair<QString, QString>;

    TextTable() = default;
    explicit TextTable(const QList<Line>& lines) { Assign(lines); }

    void Clear();
    void Assign(const QList<Line>& lines);
    void Add(const QString& key, const QString& value);

    bool Contains(const QString& key) const;
    // The value of the first line of the key; empty when there is none.
    QString Value(const QString& key) const;
    const QList<Line>& Lines() const { return m_lines; }
    qsizetype Count() const { return m_lines.size(); }

private:
    QList<Line> m_lines;
    QHash<QString, qsizetype> m_first; // case-folded key -> first line
};

// "S" + the number with at least three digits: 7 -> "S007", 1000 -> "S1000".
QString LangKey(int number);
// "P" + the number with at least four digits: 301 -> "P0301".
QString ParamKey(int number);

// Text of message n ("S" + n with at least three digits). An empty or missing
// message gives defaultText when that is not empty, else the key itself.
QString LangString(int number, const QString& defaultText = {});

// The process-wide message table.
const TextTable& LangTable();

// Parameter text of key number code x 100 + field, from the table that is
// active while the catalogue is built: a missing key gives the key itself,
// "##" stands for a line break, and a non-empty choice list (field 02) comes
// back wrapped in one pair of double quotes.
QString ParamText(int number);

// Makes a parameter-text table the one ParamText reads, for the life of the
// scope.
class ParamTextScope
{
public:
    explicit ParamTextScope(const TextTable& table);
    ~ParamTextScope();
    ParamTextScope(const ParamTextScope&) = delete;
    ParamTextScope& operator=(const ParamTextScope&) = delete;

private:
    const TextTable* m_previous;
};

// The built-in Russian texts: S001..S224 in number order, and the 117
// parameter texts in catalogue order.
const QList<TextTable::Line>& BuiltInMessages();
const QList<TextTable::Line>& BuiltInParamTexts();

// The parameter texts of the language applied last (section "Params", or the
// built-in ones); null before any language was applied.
const TextTable* ActiveParamTexts();
// Counts the changes of the active language, so that what is derived from
// its texts (the parameter catalogue) knows when to derive them again.
quint64 LanguageGeneration();

// Fills LangTable with the built-in messages and makes the built-in
// parameter texts the active ones.
void FillDefaultLangTable();

// Loads section "Strings" of the language file into LangTable and makes its
// section "Params" the active parameter texts. A file that cannot be read at
// all changes nothing and gives false; a file without those sections empties
// the tables (every text then shows as its key).
bool LoadLanguage(const QString& folder, const QString& fileName);
void LoadLanguage(const IniFile& ini);

// The lines of section "AboutBox" of the active language file, as
// "key=value"; absent until a file with that section was applied.
bool HasAboutStrings();
const QStringList& AboutStrings();
void SetAboutStrings(const QStringList& lines);

// Back to the state at program start: empty LangTable, no parameter texts,
// no AboutStrings. For tests.
void ResetLangTable();
