#pragma once
// Configuration templates: one profile file per template in the templates
// folder, named after the template with the nine characters a file name
// cannot carry written as "%XX%".
#include "config/config_record.h"
#include "link/result.h"

#include <QString>
#include <QStringList>

#include <array>

class IniFile;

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

// What keeps the sides of a template from being laid out in the grid: a
// count above 8 on a side, or more than 48 hoses in all (an unknown count
// stands for four hoses). Empty when none.
QString TemplateCountsProblem(const Sides& sides);

// Writes the template ("Common", then sides 1..12), each side's count as it
// is. Atomic: a failure leaves an old file whole. Ok, else the message to
// show: DataRefused for counts a template cannot hold (nothing is written),
// FileNotWritten with "the template was not saved" for a file that could
// not be written, the file and the system's reason below it.
FileOutcome SaveConfigTemplate(const QString& path, const ConfigRecord& config);

// The sides of a loaded template as the grid lays them out: an unknown count
// is four hoses, the slots within a count are the enabled ones, and a slot
// within the count without an address takes its slot number.
void LayOutTemplateSides(Sides& sides);

// Reads and checks a template into allowSideAddr and sides. A file without
// "AllowSideAddr" allows side addresses; a flag is set by any non-zero
// value. Empty on success; else the message to show, and nothing is
// changed: the file cannot be read, it holds none of a template's side
// keys, a side section (1..12) or one of its keys is missing (a save writes
// them all, so the file is cut or damaged), a value is no whole number or
// lies outside its range (addresses of sides 1..99 and of hoses 1..127,
// counts 0..8, 255 for none), or its counts cannot be laid out. The message
// names the file, the section and the key; a file that cannot be read (missing,
// no regular file, larger than a profile may be) is told with its path and
// the reason. The result tells the file that cannot be read (FileUnreadable)
// from a file that was read and refused (DataRefused).
FileOutcome LoadConfigTemplate(const QString& path, std::uint8_t& allowSideAddr, Sides& sides);
// The same from a profile already read; fileName names it in messages.
QString ConfigTemplateFromIni(const IniFile& ini, const QString& fileName, std::uint8_t& allowSideAddr, Sides& sides);
