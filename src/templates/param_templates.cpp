/*
 * Keeps parameter templates as sections of an IniFile and moves them between that file and a
 * ParamListModel. Saving runs list rows through ParamListLines into SetValue and then Save.
 * Loading matches each line to the row of its code text and hands it to LoadValue;
 * LoadReportMessages then turns the report into texts. Every write path passes values through
 * StoredTemplateValue, so code "500" goes out empty. Save-as builds the whole text before writing,
 * import saves after each copied section, and rename reloads the file before ReplaceInFile
 * rewrites it.
 */
#include "templates/param_templates.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/safe_file.h"
#include "base/text1251.h"
#include "param_list/param_list.h"
#include "params/param_catalogue.h"

#include <QFileInfo>

namespace {
// Matched against the trimmed code text, so " 500" matches but "0500" does not.
const QString PasswordCodeText = QStringLiteral("500");

// Either of language strings 19 and 223 counts as a marker; a loaded marker leaves its row
// untouched.
bool IsMarkerIgnoringCase(const QString& value)
{
    return value.compare(LangString(19), Qt::CaseInsensitive) == 0
        || value.compare(LangString(223), Qt::CaseInsensitive) == 0;
}

QString CatalogueName(const QString& codeText)
{
    bool ok = false;
    // A code text that is no whole number, or that the catalogue lacks, gets language string 141
    // as its name.
    const int code = codeText.toInt(&ok);
    const int index = ok ? FindParam(code) : -1;
    return index >= 0 ? ParDefs().at(index).Name : LangString(141);
}

// A target that does not exist yet can match only by absolute path; canonical paths resolve links
// once both files exist.
bool SameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.absoluteFilePath() == second.absoluteFilePath())
        return true;
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}
} // namespace

QStringList ParamTemplateNames(const IniFile& file)
{
    QStringList names;
    // A bare header with no keys is skipped and never offered as a template.
    for (const QString& section : file.Sections())
        if (!file.Entries(section).isEmpty())
            names.append(section);
    return names;
}

bool HasParamTemplate(const IniFile& file, const QString& name)
{
    return file.HasSection(name) && !file.Entries(name).isEmpty();
}

QString ParamTemplateName(const QString& typed)
{
    return typed.trimmed();
}

int ParamTemplateNameProblem(const QString& name)
{
    // The untrimmed name is searched for "]" and line breaks; a name of blanks only is refused as
    // empty.
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char(']')) || name.contains(QLatin1Char('\n'))
        || name.contains(QLatin1Char('\r')) || !FirstCharNotIn1251(name).isEmpty())
        return MsgBadName;
    return 0;
}

QString StoredTemplateValue(const QString& codeText, const QString& value)
{
    return codeText.trimmed() == PasswordCodeText ? QString() : value;
}

TemplateLines ParamListLines(const ParamListModel& list)
{
    TemplateLines lines;
    for (int row = 0; row < list.RowCount(); ++row) {
        const ParamRow& r = list.Row(row);
        // Rows without a code text are left out of the template.
        if (!r.CodeText.isEmpty())
            lines.append({r.CodeText, StoredTemplateValue(r.CodeText, r.Value)});
    }
    return lines;
}

bool HasValuesToSave(const ParamListModel& list)
{
    // These lines already hold code 500 as empty, so a list holding only the password and empty
    // values returns false.
    for (const IniFile::Entry& line : ParamListLines(list))
        if (!line.second.isEmpty() && !IsValueMarker(line.second))
            return true;
    return false;
}

TemplateSave SaveParamTemplate(IniFile& file, const QString& name, const ParamListModel& list)
{
    // Checked before the file is touched, so nothing is written when only empty or marker values
    // exist.
    if (!HasValuesToSave(list))
        return TemplateSave::NothingRead;
    for (const IniFile::Entry& line : ParamListLines(list))
        if (!file.SetValue(name, line.first, line.second))
            return TemplateSave::Failed;
    return file.Save() ? TemplateSave::Saved : TemplateSave::Failed;
}

QString ParamTemplateCutProblem(const IniFile& file, const QString& name)
{
    const QString line = file.UnendedLine(name);
    return line.isEmpty() ? QString() : FormatMessage(OwnMessage(MsgTemplateCut), name, line);
}

TemplateLoadReport LoadParamTemplate(const TemplateLines& lines, ParamListModel& list)
{
    TemplateLoadReport report;
    for (const auto& [code, value] : lines) {
        const int row = list.FindRowByCode(code);
        if (row < 0) {
            report.UnknownCodes.append(code);
            continue;
        }
        // Tested after the row lookup, so a marker under an unknown code still lands in
        // UnknownCodes.
        if (IsMarkerIgnoringCase(value))
            continue;
        const TParam* entry = list.Entry(row);
        // Tested on the catalogue code rather than the text, so any code text that finds the
        // password row is caught.
        if (entry && entry->Code == PasswordCode) {
            // The password is entered, never loaded; an empty value is what
            // every save writes.
            if (!value.isEmpty())
                report.PasswordIgnored = true;
            continue;
        }
        const RowValue checked = list.LoadValue(row, value);
        if (!checked.Accepted()) {
            // Each refusal becomes one entry, such as "03=abc: " followed by the row's reason.
            report.Refused.append(QStringLiteral("%1=%2: %3").arg(code, value, RowValueMessage(checked, value)));
            continue;
        }
        ++report.Loaded;
    }
    return report;
}

TemplateLoadMessages LoadReportMessages(const TemplateLoadReport& report)
{
    TemplateLoadMessages messages;
    if (!report.UnknownCodes.isEmpty())
        messages.Unknown = LangString(59);
    if (report.PasswordIgnored)
        messages.Warnings.append(OwnMessage(MsgPasswordNotLoaded));
    if (!report.Refused.isEmpty())
        messages.Warnings.append(OwnMessage(MsgValuesRefused) + QLatin1Char('\r') + report.Refused.join(QLatin1Char('\r')));
    return messages;
}

// Second is taken by value so matched lines can be removed. Only the first remaining line of a
// code is taken, so a duplicate code gets its own row later. Example: first {03=1}, second {03=2,
// 04=5} gives 03: 1/2 and 04: -/5.
QList<TemplateCompareRow> CompareParamTemplates(const TemplateLines& first, TemplateLines second)
{
    QList<TemplateCompareRow> rows;
    for (const auto& [code, value] : first) {
        TemplateCompareRow row {code, value, QStringLiteral("-"), CatalogueName(code)};
        for (qsizetype i = 0; i < second.size(); ++i) {
            if (second.at(i).first == code) {
                row.Value2 = second.at(i).second;
                second.removeAt(i);
                break;
            }
        }
        rows.append(row);
    }
    for (const auto& [code, value] : std::as_const(second))
        rows.append({code, QStringLiteral("-"), value, CatalogueName(code)});
    return rows;
}

QByteArray ParamTemplatesText(const IniFile& file, const QStringList& names)
{
    QString text;
    for (const QString& name : names) {
        // Sections come out in the given name order and lines in section order; the text becomes
        // Windows-1251 only at the end.
        text += QLatin1Char('[') + name + QStringLiteral("]\r\n");
        for (const auto& [code, value] : file.Entries(name))
            text += code + QLatin1Char('=') + StoredTemplateValue(code, value) + QStringLiteral("\r\n");
    }
    return ToCp1251(text);
}

FileOutcome SaveParamTemplatesAs(const IniFile& file, const QStringList& names, const QString& target)
{
    // Checked before writing, so the templates file is never overwritten by its own export.
    if (SameFile(target, file.Path()))
        return {Results::DataRefused, OwnMessage(MsgTargetIsTemplates)};
    const QString failure = SaveWholeFile(target, ParamTemplatesText(file, names));
    if (!failure.isEmpty())
        return {Results::FileNotWritten, WithFailure(LangString(names.size() > 1 ? 147 : 148), failure)};
    return {};
}

TemplateImport ImportParamTemplates(IniFile& file, const QString& source,
                                    const std::function<bool(const QString& name)>& askOverwrite)
{
    TemplateImport result;
    // A missing source gets message 154 before any load is tried.
    if (!QFileInfo(source).isFile()) {
        result.Outcome = {Results::FileUnreadable, LangString(154)};
        return result;
    }
    // Sets the outcome and returns a copy of result, so Imported still lists the templates saved
    // before the failure.
    const auto failed = [&result](ExchangeResult why, const QString& error) {
        result.Outcome = {why, WithFailure(LangString(156), error)};
        return result;
    };
    IniFile from;
    if (!from.Load(source))
        return failed(Results::FileUnreadable, from.Error());
    for (const QString& name : ParamTemplateNames(from)) {
        // Checked before asking about overwriting, so a cut template stops the import even if it
        // would have been skipped.
        if (const QString cut = ParamTemplateCutProblem(from, name); !cut.isEmpty())
            return failed(Results::DataRefused, cut);
        if (HasParamTemplate(file, name) && !askOverwrite(name))
            continue;
        for (const auto& [code, value] : from.Entries(name)) {
            if (!file.SetValue(name, code, StoredTemplateValue(code, value)))
                return failed(Results::FileNotWritten, {});
        }
        // Saving after each template keeps what was already copied when a later one fails.
        if (!file.Save())
            return failed(Results::FileNotWritten, file.Error());
        result.Imported.append(name);
    }
    return result;
}

bool ReplaceInFile(const QString& path, const QString& oldName, const QString& newName, QString* error)
{
    IniFile file;
    const auto failed = [&] {
        if (error)
            *error = file.Error();
        return false;
    };
    if (!QFileInfo(path).isFile() || !file.Load(path) || !file.HasSection(oldName))
        return failed();
    // A keyless section of the new name is dropped only when it is not the old section itself,
    // since a pure change of letter case would otherwise delete the template being renamed.
    if (oldName.compare(newName.trimmed(), Qt::CaseInsensitive) != 0 && file.HasSection(newName)
        && file.Entries(newName).isEmpty())
        file.DeleteSection(newName);
    if (!file.RenameSection(oldName, newName) || !file.Save())
        return failed();
    return true;
}

FileOutcome RenameParamTemplate(const QString& path, const QString& oldName, const QString& newName)
{
    if (!QFileInfo(path).isFile())
        return {Results::FileUnreadable, LangString(149)};
    if (const int problem = ParamTemplateNameProblem(newName))
        return {Results::DataRefused, FormatMessage(OwnMessage(problem), newName)};
    IniFile file;
    if (!file.Load(path))
        return {Results::FileUnreadable, WithFailure(LangString(86), file.Error())};
    // A change only in letter case is the same template and must not count as a taken name.
    const bool sameTemplate = oldName.toCaseFolded() == newName.trimmed().toCaseFolded();
    if (!sameTemplate && HasParamTemplate(file, newName))
        return {Results::DataRefused, FormatMessage(OwnMessage(MsgNameTaken), newName)};
    if (QString error; !ReplaceInFile(path, oldName, newName, &error))
        return {Results::FileNotWritten, WithFailure(LangString(86), error)};
    return {};
}
