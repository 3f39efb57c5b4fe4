#pragma once
// Configuration templates: one profile file per template in the templates
// folder, named after the template with the nine characters a file name
// cannot carry written as "%XX%".
#include "config/config_record.h"

#include <QString>
#include <QStringList>

#include <array>

// "A/B" -> "A%2F%B.ini".
QString TemplateFileName(const QString& name);
// "A%2f%B.ini" -> "A/B": the encoded groups turned back (letter case
// ignored), the last four characters dropped.
QString TemplateName(const QString& fileName);

// One template of the folder: its name as shown and the file as it lies
// (the file may spell its codes in lower case).
struct ConfigTemplateEntry
{
    QString Name;
    QString FileName;
    friend bool operator==(const ConfigTemplateEntry&, const ConfigTemplateEntry&) = default;
};

// The templates of the "*.ini" files of a folder, in the order the file
// system lists them.
QList<ConfigTemplateEntry> ListConfigTemplates(const QString& folder);

// Writes the template ("Common", then sides 1..12); a side whose count box
// is disabled stores "Count" 255. Atomic: a failure leaves an old file whole.
bool SaveConfigTemplate(const QString& path, const ConfigRecord& config,
                        const std::array<bool, SideCountMax>& countBoxEnabled);

// Reads a template into allowSideAddr and sides. Missing or unreadable keys
// give their defaults ("AllowSideAddr" 1, the empty side); integers are
// stored modulo 256, flags set by any non-zero value. False when the file
// cannot be read; then sides is unchanged.
bool LoadConfigTemplate(const QString& path, std::uint8_t& allowSideAddr, Sides& sides);
