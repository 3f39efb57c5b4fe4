/*
 * Stores configuration templates as ini files and maps template names to file names and back.
 * TemplateFileName writes each of the nine forbidden characters as "%XX%" in upper-case hex,
 * TemplateName turns such groups back in either letter case, and ListConfigTemplates pairs each
 * "*.ini" file with its decoded name. SaveConfigTemplate writes a "Common" section and sections
 * "1" to "12" with keys that LoadConfigTemplate reads back, each missing or non-integer key
 * falling back to the empty side's value.
 */
#include "config/config_templates.h"

#include "base/ini_file.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The characters file names cannot carry, with the code written for each.
const QString Forbidden = QStringLiteral("\\/:*?\"<>|");

QString SlotKey(int slot, const char* field)
{
    // Slot keys are numbered from 1, e.g. slot 3's address is "KR3_Addr".
    return QStringLiteral("KR%1_%2").arg(slot).arg(QLatin1String(field));
}

// An integer value, or the default when missing or not an integer.
int IntValue(const IniFile& ini, const QString& section, const QString& key, int fallback)
{
    bool ok = false;
    // Trimmed first so " 5 " still parses; an empty or non-numeric value makes toInt fail and
    // gives the fallback.
    const int value = ini.Value(section, key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

std::uint8_t Byte(int value)
{
    // Keeps the low byte only: 256 becomes 0, 300 becomes 44 and -1 becomes 255.
    return std::uint8_t(value & 0xFF);
}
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
        // Case-insensitive, so "%2f%" and "%2F%" both decode to '/'.
        name.replace(code, QString(c), Qt::CaseInsensitive);
    }
    name.chop(4);
    return name;
}

QList<ConfigTemplateEntry> ListConfigTemplates(const QString& folder)
{
    QList<ConfigTemplateEntry> entries;
    const QDir dir(folder);
    // Hidden and system files are listed as well as ordinary ones.
    for (const QString& file : dir.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::System))
        entries.append({TemplateName(file), file});
    return entries;
}

bool SaveConfigTemplate(const QString& path, const ConfigRecord& config,
                        const std::array<bool, SideCountMax>& countBoxEnabled)
{
    IniFile ini;
    bool ok = ini.SetValue(QStringLiteral("Common"), QStringLiteral("AllowSideAddr"),
                           QString::number(config.AllowSideAddr ? 1 : 0));
    for (int s = 0; s < SideCountMax; ++s) {
        const SideRecord& side = config.Sides[s];
        const QString section = QString::number(s + 1);
        // Each SetValue is chained with &&, so after the first failure no further key is set, the
        // result is false and nothing is saved.
        ok = ok && ini.SetValue(section, QStringLiteral("Addr"), QString::number(side.Addr));
        ok = ok && ini.SetValue(section, QStringLiteral("Count"),
                                QString::number(countBoxEnabled[s] ? side.Count : CountUnknown));
        for (int h = 0; h < SlotsPerSide; ++h) {
            const HoseRecord& hose = side.Hoses[h];
            ok = ok && ini.SetValue(section, SlotKey(h + 1, "Addr"), QString::number(hose.Addr));
            ok = ok && ini.SetValue(section, SlotKey(h + 1, "Checked"), QString::number(hose.Checked ? 1 : 0));
            ok = ok && ini.SetValue(section, SlotKey(h + 1, "Enabled"), QString::number(hose.Enabled ? 1 : 0));
        }
    }
    return ok && ini.SaveAs(path);
}

bool LoadConfigTemplate(const QString& path, std::uint8_t& allowSideAddr, Sides& sides)
{
    IniFile ini;
    // Nothing is assigned on failure, leaving both outputs as the caller had them.
    if (!QFileInfo(path).isFile() || !ini.Load(path))
        return false;
    // A missing or non-numeric value gives 1, so side addresses count as allowed by default.
    allowSideAddr = IntValue(ini, QStringLiteral("Common"), QStringLiteral("AllowSideAddr"), 1) != 0 ? 1 : 0;
    // Filled in a local copy and assigned to sides only at the end; its reset values match the
    // fallbacks used below.
    Sides loaded;
    ResetSides(loaded);
    for (int s = 0; s < SideCountMax; ++s) {
        SideRecord& side = loaded[s];
        const QString section = QString::number(s + 1);
        side.Addr = Byte(IntValue(ini, section, QStringLiteral("Addr"), NoAddress));
        // No range check here: a stored count of 300 arrives as 44 through Byte.
        side.Count = Byte(IntValue(ini, section, QStringLiteral("Count"), CountUnknown));
        for (int h = 0; h < SlotsPerSide; ++h) {
            HoseRecord& hose = side.Hoses[h];
            hose.Addr = Byte(IntValue(ini, section, SlotKey(h + 1, "Addr"), NoAddress));
            hose.Checked = IntValue(ini, section, SlotKey(h + 1, "Checked"), 0) != 0 ? 1 : 0;
            hose.Enabled = IntValue(ini, section, SlotKey(h + 1, "Enabled"), 0) != 0 ? 1 : 0;
        }
    }
    sides = loaded;
    return true;
}
