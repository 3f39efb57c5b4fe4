#include "templates/config_templates.h"

#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/safe_file.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {
// The characters file names cannot carry, with the code written for each.
const QString Forbidden = QStringLiteral("\\/:*?\"<>|");

QString SlotKey(int slot, const char* field)
{
    return QLatin1String("KR") + QString::number(slot) + QLatin1Char('_') + QLatin1String(field);
}

// Reads the keys of a template file. A saved template holds every key of
// the sides 1..12, so a side section or a key that is missing, or a value
// that is no whole number, means a damaged or cut file: reading it as the
// empty state would give that side four invented hoses. The first such
// value, or the first outside its range, refuses the file with a message
// that names the file, the section and the key.
class TemplateReader
{
public:
    TemplateReader(const IniFile& ini, const QString& fileName)
        : m_ini(ini)
        , m_fileName(fileName)
    {
    }

    // A byte field: first..last, or 255 for "none".
    std::uint8_t Field(int side, const QString& key, int first, int last)
    {
        const QString section = QString::number(side);
        const std::optional<int> value = Integer(section, key);
        if (!value)
            return NoAddress;
        if (*value == NoAddress || (*value >= first && *value <= last))
            return std::uint8_t(*value);
        Refuse([&] {
            const QString allowed = QStringLiteral("%1..%2 %3 255").arg(first).arg(last).arg(OwnMessage(313));
            return FormatMessage(OwnMessage(309), m_fileName, side, key, *value, allowed);
        });
        return NoAddress;
    }

    // A flag: set by any non-zero whole number.
    bool Flag(int side, const QString& key)
    {
        const std::optional<int> value = Integer(QString::number(side), key);
        return value && *value != 0;
    }

    // "AllowSideAddr" of "Common": a file without it allows side addresses.
    std::uint8_t AllowSideAddr()
    {
        const QString section = QStringLiteral("Common");
        const QString key = QStringLiteral("AllowSideAddr");
        if (!m_ini.HasKey(section, key))
            return 1;
        const std::optional<int> value = Integer(section, key);
        return value && *value == 0 ? 0 : 1;
    }

    // Whether the side's section is there; a missing one is noted.
    bool HasSide(int side)
    {
        const QString section = QString::number(side);
        if (m_ini.HasSection(section))
            return true;
        Refuse([&] { return FormatMessage(OwnMessage(620), m_fileName, section); });
        return false;
    }

    // The file holds at least one key of a side section.
    bool AnyKey() const { return m_anyKey; }
    const QString& Problem() const { return m_problem; }

private:
    // The whole number a key holds; nullopt (the problem noted) when the
    // section or the key is missing or the value is no whole number.
    std::optional<int> Integer(const QString& section, const QString& key)
    {
        if (!m_ini.HasSection(section)) {
            Refuse([&] { return FormatMessage(OwnMessage(620), m_fileName, section); });
            return std::nullopt;
        }
        if (!m_ini.HasKey(section, key)) {
            Refuse([&] { return FormatMessage(OwnMessage(621), m_fileName, section, key); });
            return std::nullopt;
        }
        if (section != QLatin1String("Common"))
            m_anyKey = true;
        const QString text = m_ini.Value(section, key);
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok) {
            Refuse([&] { return FormatMessage(OwnMessage(622), m_fileName, section, key, text); });
            return std::nullopt;
        }
        return value;
    }

    // The first problem is the one told: later ones are not even put into
    // words (a damaged file may miss every key).
    template <typename Message>
    void Refuse(Message&& message)
    {
        if (m_problem.isEmpty())
            m_problem = message();
    }

    const IniFile& m_ini;
    QString m_fileName;
    bool m_anyKey = false;
    QString m_problem;
};
} // namespace

QString TemplateFileName(const QString& name)
{
    QString file;
    for (const QChar c : name) {
        if (Forbidden.contains(c))
            file += QStringLiteral("%%1%").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            file += c;
    }
    return file + QStringLiteral(".ini");
}

QString TemplateName(const QString& fileName)
{
    QString name = fileName;
    for (const QChar c : Forbidden) {
        const QString code = QStringLiteral("%%1%").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        name.replace(code, QString(c), Qt::CaseInsensitive);
    }
    name.chop(4);
    return name;
}

QList<ConfigTemplateEntry> ListConfigTemplates(const QString& folder)
{
    QList<ConfigTemplateEntry> entries;
    const QDir dir(folder);
    for (const QString& file : dir.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::System))
        entries.append({TemplateName(file), file});
    return entries;
}

QString TemplateCountsProblem(const Sides& sides)
{
    int total = 0;
    for (int s = 1; s <= SideCountMax; ++s) {
        const int count = sides[s - 1].Count;
        if (count == CountUnknown) {
            total += 4;
            continue;
        }
        if (count > SlotsPerSide)
            return FormatMessage(OwnMessage(300), s, count);
        total += count;
    }
    if (total > HosesMax)
        return FormatMessage(OwnMessage(301), total);
    return {};
}

FileOutcome SaveConfigTemplate(const QString& path, const ConfigRecord& config)
{
    // A template that could not be loaded again is not written.
    if (const QString problem = TemplateCountsProblem(config.Sides); !problem.isEmpty())
        return {Results::DataRefused, problem + QLatin1Char('\r') + OwnMessage(312)};
    IniFile ini;
    bool ok = ini.SetValue(QStringLiteral("Common"), QStringLiteral("AllowSideAddr"),
                           QString::number(config.AllowSideAddr ? 1 : 0));
    for (int s = 0; s < SideCountMax; ++s) {
        const SideRecord& side = config.Sides[s];
        const QString section = QString::number(s + 1);
        ok = ok && ini.SetValue(section, QStringLiteral("Addr"), QString::number(side.Addr));
        ok = ok && ini.SetValue(section, QStringLiteral("Count"), QString::number(side.Count));
        for (int h = 0; h < SlotsPerSide; ++h) {
            const HoseRecord& hose = side.Hoses[h];
            ok = ok && ini.SetValue(section, SlotKey(h + 1, "Addr"), QString::number(hose.Addr));
            ok = ok && ini.SetValue(section, SlotKey(h + 1, "Checked"), QString::number(hose.Checked ? 1 : 0));
            ok = ok && ini.SetValue(section, SlotKey(h + 1, "Enabled"), QString::number(hose.Enabled ? 1 : 0));
        }
    }
    if (!ok)
        return {Results::DataRefused, LangString(53)};
    if (!ini.SaveAs(path))
        return {Results::FileNotWritten, WithFailure(LangString(53), ini.Error())};
    return {};
}

void LayOutTemplateSides(Sides& sides)
{
    for (SideRecord& side : sides) {
        if (side.Count == CountUnknown)
            side.Count = 4;
        for (int h = 1; h <= SlotsPerSide; ++h) {
            HoseRecord& hose = side.Hoses[h - 1];
            hose.Enabled = h <= side.Count ? 1 : 0;
            if (hose.Enabled && hose.Addr == NoAddress)
                hose.Addr = std::uint8_t(h);
        }
    }
}

FileOutcome LoadConfigTemplate(const QString& path, std::uint8_t& allowSideAddr, Sides& sides)
{
    // Read as a whole regular file, so a missing file, a folder, a pipe, a
    // device or an oversized file is told with the file and the reason.
    const FileRead read = ReadRegularFile(path, IniFile::MaxFileSize);
    if (!read.Ok())
        return {Results::FileUnreadable, WithFailure(LangString(64), read.Error)};
    IniFile ini;
    ini.LoadFromBytes(read.Bytes);
    const QString problem = ConfigTemplateFromIni(ini, QFileInfo(path).fileName(), allowSideAddr, sides);
    if (!problem.isEmpty())
        return {Results::DataRefused, problem};
    return {};
}

QString ConfigTemplateFromIni(const IniFile& ini, const QString& fileName, std::uint8_t& allowSideAddr, Sides& sides)
{
    TemplateReader reader(ini, fileName);
    Sides loaded;
    ResetSides(loaded);
    for (int s = 1; s <= SideCountMax; ++s) {
        if (!reader.HasSide(s)) {
            if (reader.AnyKey())
                break;
            continue; // a file with no side at all is told as such below
        }
        SideRecord& side = loaded[s - 1];
        side.Addr = reader.Field(s, QStringLiteral("Addr"), 1, SideAddressMax);
        side.Count = reader.Field(s, QStringLiteral("Count"), 0, SlotsPerSide);
        for (int h = 0; h < SlotsPerSide; ++h) {
            HoseRecord& hose = side.Hoses[h];
            hose.Addr = reader.Field(s, SlotKey(h + 1, "Addr"), 1, HoseAddressMax);
            hose.Checked = reader.Flag(s, SlotKey(h + 1, "Checked")) ? 1 : 0;
            hose.Enabled = reader.Flag(s, SlotKey(h + 1, "Enabled")) ? 1 : 0;
        }
        // The file is refused for its first problem; what follows it changes
        // nothing once the file is known to hold keys at all.
        if (!reader.Problem().isEmpty() && reader.AnyKey())
            break;
    }
    const std::uint8_t allow = reader.AllowSideAddr();
    if (!reader.AnyKey())
        return FormatMessage(OwnMessage(310), fileName);
    if (!reader.Problem().isEmpty())
        return reader.Problem();
    if (const QString problem = TemplateCountsProblem(loaded); !problem.isEmpty())
        return FormatMessage(OwnMessage(311), fileName) + QLatin1Char(' ') + problem;
    allowSideAddr = allow;
    sides = loaded;
    return {};
}
