#pragma once
// Parameter templates: named sets of parameter values kept as sections of
// one profile file, "ParamTemplates.ini" in the data folder. A section's
// keys are the codes as the "Код" column shows them ("03", "443"), its
// values the texts of the "Значение" column, in list order. A section
// without keys is no template: it is neither listed nor opened.
//
// The write password (code 500) never lands on disk: every path that writes
// a template stores code 500 with an empty value, and loading ignores a
// value found there.
#include "base/ini_file.h"
#include "link/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ParamListModel;

inline constexpr char ParamTemplatesFileName[] = "ParamTemplates.ini";

// Own messages of the templates.
inline constexpr int MsgPasswordNotLoaded = 550;  // a template held a value for code 500
inline constexpr int MsgValuesRefused = 551;      // heading of the values the rows refused
inline constexpr int MsgTargetIsTemplates = 552;  // "save as" onto the templates file itself
inline constexpr int MsgNameTaken = 553;          // another template has that name
inline constexpr int MsgBadName = 554;            // a name a section header cannot hold
inline constexpr int MsgTemplateCut = 624;        // the file ends inside a line of the template

// A template's lines: code text and value, in file order.
using TemplateLines = QList<IniFile::Entry>;

// The templates of a file: sections with at least one key, in file order.
QStringList ParamTemplateNames(const IniFile& file);
// The file holds a template of that name (letter case ignored).
bool HasParamTemplate(const IniFile& file, const QString& name);

// The name a typed name is kept under: the blanks around it dropped (a
// profile reads them away too).
QString ParamTemplateName(const QString& typed);
// Why a name cannot be a template's name (an own message number): empty,
// holding "]" or a line break, or a character Windows-1251 lacks, any of
// which would come back as another name. 0 when it can.
int ParamTemplateNameProblem(const QString& name);

// The value stored for a code: code 500 is always stored empty.
QString StoredTemplateValue(const QString& codeText, const QString& value);

// The lines a template of the list is made of: one per row with a code, in
// row order, code 500 with an empty value. Also the "current" side of a
// comparison, so a template just saved compares equal to the page.
TemplateLines ParamListLines(const ParamListModel& list);
// The list holds something worth saving: a row other than code 500 whose
// value is neither empty nor a marker.
bool HasValuesToSave(const ParamListModel& list);

enum class TemplateSave {
    Saved,
    NothingRead, // no value read yet: nothing written
    Failed,      // the file could not be written (or read before): it stays as it was
};
// Writes the list's lines into the template's section of the file and saves
// it. Keys of an earlier template of the name that the list lacks stay.
TemplateSave SaveParamTemplate(IniFile& file, const QString& name, const ParamListModel& list);

// What loading a template into the list met.
struct TemplateLoadReport
{
    int Loaded = 0;              // rows that took a value
    QStringList UnknownCodes;    // keys no row has
    bool PasswordIgnored = false; // a value for code 500 was not taken
    QStringList Refused;         // "code=value: why" for values a row refused
};
// Why a template of the file is not taken: the file ends inside one of its
// lines, as a file cut short does, so its last value may have lost digits
// and the lines after it are gone. The message names the template and the
// line. Empty when the template is whole.
QString ParamTemplateCutProblem(const IniFile& file, const QString& name);

// Loads the lines into the list, each into the row of its code text: a
// marker value (letter case ignored) leaves the row as it is, code 500 is
// never taken, any other value goes in as the list takes a value from
// outside (the editor's checks on a row that is written; a refused value
// leaves the row's text, marks it failed and is reported).
TemplateLoadReport LoadParamTemplate(const TemplateLines& lines, ParamListModel& list);
// The texts to show for a report, each a box of its own: the unknown
// parameters (information), the password left out and the refused values
// (warnings, one value a line, lines broken with CR). Empty when all went in.
struct TemplateLoadMessages
{
    QString Unknown;
    QStringList Warnings;
};
TemplateLoadMessages LoadReportMessages(const TemplateLoadReport& report);

// One row of a comparison of two templates.
struct TemplateCompareRow
{
    QString Code;
    QString Value1; // "-" when the first template lacks the code
    QString Value2; // "-" when the second lacks it
    QString Name;   // the catalogue's name, or "unknown parameter"
    bool Differs() const { return Value1 != Value2; }
};
// Every code of either template once: the first template's codes in its
// order, then the codes only the second has, in its order.
QList<TemplateCompareRow> CompareParamTemplates(const TemplateLines& first, TemplateLines second);

// "Save as": the named templates into a file of their own, each as "[name]"
// followed by its lines as stored (code 500 empty), CR LF after every line.
// The text is made whole before the target is touched and replaces it
// atomically. Ok; DataRefused when the target is the templates file itself
// (nothing written); FileNotWritten when writing failed, the message (147
// for several templates, 148 for one) naming the file and the system's
// reason.
QByteArray ParamTemplatesText(const IniFile& file, const QStringList& names);
FileOutcome SaveParamTemplatesAs(const IniFile& file, const QStringList& names, const QString& target);

// Import: the templates of another file copied in, section by section in
// its order. askOverwrite(name) is asked for each one the templates file
// has already; false skips it. A copied template's keys overwrite, keys
// only the existing template has stay, code 500 is stored empty. The file
// is saved after every template, so what was copied stays when a later one
// fails. A template the source file ends inside (ParamTemplateCutProblem) is
// not copied: the import stops there, the problem below message 156.
struct TemplateImport
{
    QStringList Imported; // names in the order copied
    // Ok; FileUnreadable for a source that does not exist (154) or cannot be
    // read (156); DataRefused for a template it ends inside (156);
    // FileNotWritten when the templates file could not take or save a copy
    // (156). Below 156 the file that failed and the system's reason.
    FileOutcome Outcome;
};
TemplateImport ImportParamTemplates(IniFile& file, const QString& source,
                                    const std::function<bool(const QString& name)>& askOverwrite);

// Renames the template's section in the file at path: only its header line
// changes (every header of that name, so no shadowed duplicate surfaces
// under the old name); every other line stays byte for byte. A keyless
// section of the new name, which counts as absent but would shadow the
// renamed one, is dropped. The file is rewritten atomically. False when the
// file cannot be read or written (error then names the file and the
// system's reason) or has no such section.
bool ReplaceInFile(const QString& path, const QString& oldName, const QString& newName, QString* error = nullptr);

// Renames a template of the file at path. Ok; FileUnreadable for a missing
// file (149) or one that cannot be read (86); DataRefused for a name a
// header cannot hold (MsgBadName) or another template's name, letter case
// ignored (MsgNameTaken), the message naming it; FileNotWritten when the
// file could not be rewritten (86). A file that failed is named in the
// message with the system's reason.
FileOutcome RenameParamTemplate(const QString& path, const QString& oldName, const QString& newName);
