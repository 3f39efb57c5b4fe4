/*
 * Keeps the process-wide language state in one function-local static: the message table, the About
 * lines, the parameter texts of the language applied last, the table ParamText reads during a
 * catalogue build, and a change counter. TextTable keeps lines in order with a case-folded index
 * of each key's first line. Applying a language, built-in or from a file, replaces the messages
 * and the parameter texts and raises the counter. ParamTextScope points ParamText at a table for
 * its own lifetime and then restores the one before.
 */
#include "base/lang_table.h"

#include "base/ini_file.h"

#include <QDir>

namespace {
struct LangState
{
    TextTable Messages;
    QStringList About;
    bool HasAbout = false;
    const TextTable* ParamTexts = nullptr; // only while the catalogue is built
    TextTable ActiveParamTexts;            // of the language applied last
    bool HasParamTexts = false;
    quint64 Generation = 0;
};

LangState& State()
{
    // A function-local static is created on first use, so the state exists before any caller
    // reaches it.
    static LangState state;
    return state;
}

QString NumberedKey(QChar prefix, int number, int digits)
{
    QString digitsText = QString::number(number);
    // Negative numbers are not padded: -5 gives "S-5", while 7 with three digits gives "S007".
    if (number >= 0)
        digitsText = digitsText.rightJustified(digits, QLatin1Char('0'));
    return prefix + digitsText;
}

void ApplyParamTexts(const QList<TextTable::Line>& lines)
{
    State().ActiveParamTexts.Assign(lines);
    State().HasParamTexts = true;
    // Raised on each apply, so a catalogue derived from older texts can tell it is out of date.
    ++State().Generation;
}
} // namespace

void TextTable::Clear()
{
    m_lines.clear();
    m_first.clear();
}

void TextTable::Assign(const QList<Line>& lines)
{
    Clear();
    m_lines.reserve(lines.size());
    for (const Line& line : lines)
        Add(line.first, line.second);
}

void TextTable::Add(const QString& key, const QString& value)
{
    const QString folded = key.toCaseFolded();
    // Only the first line of a folded key is indexed; later duplicates stay in Lines but Value
    // never returns them.
    if (!m_first.contains(folded))
        m_first.insert(folded, m_lines.size());
    m_lines.append({key, value});
}

bool TextTable::Contains(const QString& key) const
{
    return m_first.contains(key.toCaseFolded());
}

QString TextTable::Value(const QString& key) const
{
    const auto found = m_first.constFind(key.toCaseFolded());
    return found == m_first.cend() ? QString() : m_lines.at(*found).second;
}

QString LangKey(int number)
{
    return NumberedKey(QLatin1Char('S'), number, 3);
}

QString ParamKey(int number)
{
    return NumberedKey(QLatin1Char('P'), number, 4);
}

QString LangString(int number, const QString& defaultText)
{
    const QString key = LangKey(number);
    const QString value = State().Messages.Value(key);
    if (!value.isEmpty())
        return value;
    if (!defaultText.isEmpty())
        return defaultText;
    return key;
}

const TextTable& LangTable()
{
    return State().Messages;
}

QString ParamText(int number)
{
    const QString key = ParamKey(number);
    const TextTable* table = State().ParamTexts;
    // Outside a ParamTextScope the pointer is null, and every number comes back as its key.
    if (!table || !table->Contains(key))
        return key;
    QString value = table->Value(key);
    // Example: "a##b" becomes "a", CR LF, "b".
    value.replace(QStringLiteral("##"), QStringLiteral("\r\n"));
    if (value.isEmpty())
        return value;
    // Field 02 is read from the key's last two digits: 301 gives "P0301", unquoted, while 302
    // gives "P0302", quoted.
    if (key.endsWith(QStringLiteral("02")))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

// The table is held by pointer, so it must outlive the scope; saving the previous pointer lets
// nested scopes restore the outer table.
ParamTextScope::ParamTextScope(const TextTable& table)
    : m_previous(State().ParamTexts)
{
    State().ParamTexts = &table;
}

ParamTextScope::~ParamTextScope()
{
    State().ParamTexts = m_previous;
}

const TextTable* ActiveParamTexts()
{
    return State().HasParamTexts ? &State().ActiveParamTexts : nullptr;
}

quint64 LanguageGeneration()
{
    return State().Generation;
}

void FillDefaultLangTable()
{
    State().Messages.Assign(BuiltInMessages());
    ApplyParamTexts(BuiltInParamTexts());
}

bool LoadLanguage(const QString& folder, const QString& fileName)
{
    IniFile ini;
    // A missing file loads as empty and returns true, so Exists is checked as well; the tables are
    // replaced only for a file that exists and was read.
    if (!ini.Load(QDir(folder).filePath(fileName)) || !ini.Exists())
        return false;
    LoadLanguage(ini);
    return true;
}

void LoadLanguage(const IniFile& ini)
{
    State().Messages.Assign(ini.Entries(QStringLiteral("Strings")));
    ApplyParamTexts(ini.Entries(QStringLiteral("Params")));
}

bool HasAboutStrings()
{
    return State().HasAbout;
}

const QStringList& AboutStrings()
{
    return State().About;
}

void SetAboutStrings(const QStringList& lines)
{
    State().About = lines;
    State().HasAbout = true;
}

void ResetLangTable()
{
    State().Messages.Clear();
    State().About.clear();
    State().HasAbout = false;
    State().ParamTexts = nullptr;
    State().ActiveParamTexts.Clear();
    State().HasParamTexts = false;
    ++State().Generation;
}
