// nm40-cli: parameter templates. A template is saved from the values read
// as the parameters page reads them, and written as the page writes a
// template loaded into its list.
#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/safe_file.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_progress.h"
#include "cli/cli_run.h"
#include "config/config_record.h"
#include "link/commands.h"
#include "link/port_error.h"
#include "link/readiness.h"
#include "param_list/param_jobs.h"
#include "param_list/param_list.h"
#include "templates/param_templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
QString ParamTemplatesPath(const QCommandLineParser& parser)
{
    const QString base = parser.isSet(QStringLiteral("data-dir")) ? parser.value(QStringLiteral("data-dir"))
                                                                  : DefaultDataFolder(QCoreApplication::applicationDirPath());
    return QDir(base).filePath(QLatin1String(ParamTemplatesFileName));
}

} // namespace

QString CliRun::ParamTemplateTarget(const QStringList& args, const char* command, int& side, int& hose)
{
    if (args.size() != 1)
        return QStringLiteral("%1 takes a template name").arg(QLatin1String(command));
    if (const QString problem = CliSideAndHose(m_parser, side, hose); !problem.isEmpty())
        return problem;
    const QString name = ParamTemplateName(args[0]);
    if (const int problem = ParamTemplateNameProblem(name))
        return FormatMessage(OwnMessage(problem), args[0]);
    return {};
}

CliOutcome CliRun::ParamTemplatesCommand(const QStringList& args)
{
    if (!args.isEmpty())
        return Usage("param-templates takes no arguments");
    IniFile file;
    if (!file.Load(ParamTemplatesPath(m_parser))) {
        Say(WithFailure(LangString(55), file.Error()));
        return {Results::FileUnreadable};
    }
    for (const QString& name : ParamTemplateNames(file))
        std::printf("%s\n", qPrintable(name));
    return {};
}

CliOutcome CliRun::SaveParamTemplateCommand(const QStringList& args)
{
    int side = 1;
    int hose = 1;
    if (const QString error = ParamTemplateTarget(args, "save-param-template", side, hose); !error.isEmpty())
        return Usage(error);
    const QString name = ParamTemplateName(args[0]);
    // Checked before anything is sent: a template is never replaced unasked,
    // and a file that cannot be read is never replaced at all.
    const QString path = ParamTemplatesPath(m_parser);
    // The folder must be there before the controller is read: the file is
    // written only once every value has been read.
    if (const QFileInfo folder(QFileInfo(path).absolutePath()); !folder.isDir()) {
        Say(WithFailure(LangString(53), FileFailure(folder.filePath(), QString::fromLocal8Bit(std::strerror(
                                                                                     folder.exists() ? ENOTDIR : ENOENT)))));
        return {CliEnd::CantCreate};
    }
    IniFile file;
    if (!file.Load(path)) {
        Say(WithFailure(LangString(55), file.Error()));
        return {CliEnd::CantCreate};
    }
    if (HasParamTemplate(file, name) && !m_parser.isSet(QStringLiteral("overwrite"))) {
        Say(FormatMessage(OwnMessage(MsgNameTaken), name));
        return {CliEnd::CantCreate};
    }
    if (auto failed = OpenPort())
        return *failed;

    ParamListModel list;
    list.Fill();
    const JobOutcome end = RunCliJob(*this, [&](const JobContext& context) {
        ParamJob job = CliParamJob(context, list, side, hose);
        return ReadAllParams(job);
    });
    Say(end.Message);
    if (!end.PortFailure.isEmpty())
        return {Results::PortFailed};
    // A read that did not run to its end leaves no template behind.
    if (end.Result == Results::Cancelled || end.Result == Results::PortClosed)
        return {end.Result};
    switch (SaveParamTemplate(file, name, list)) {
    case TemplateSave::NothingRead:
        Say(LangString(52));
        return end.Result != Results::Ok ? CliOutcome {end.Result} : CliOutcome {CliEnd::Incomplete};
    case TemplateSave::Failed:
        Say(WithFailure(LangString(53), file.Error()));
        return {Results::FileNotWritten};
    case TemplateSave::Saved:
        break;
    }
    std::printf("%s\n%s\n", qPrintable(LangString(54)), qPrintable(QDir::toNativeSeparators(path)));
    return end.Failed.isEmpty() ? CliOutcome {} : CliOutcome {CliEnd::Incomplete};
}

CliOutcome CliRun::WriteParamsCommand(const QStringList& args)
{
    int side = 1;
    int hose = 1;
    if (const QString error = ParamTemplateTarget(args, "write-params", side, hose); !error.isEmpty())
        return Usage(error);
    const QString name = ParamTemplateName(args[0]);
    const QString path = ParamTemplatesPath(m_parser);
    IniFile file;
    if (!file.Load(path) || !file.Exists()) {
        Say(WithFailure(LangString(55), file.Error().isEmpty() ? QDir::toNativeSeparators(path) : file.Error()));
        return {Results::FileUnreadable};
    }
    if (!HasParamTemplate(file, name)) {
        Say(FormatMessage(LangString(152), name));
        return {Results::FileUnreadable};
    }
    if (const QString cut = ParamTemplateCutProblem(file, name); !cut.isEmpty()) {
        Say(cut);
        return {Results::DataRefused};
    }
    // The template goes into an empty list as the page loads it; a value a
    // row refuses stops the run before anything is sent.
    ParamListModel list;
    list.Fill();
    const TemplateLoadReport report = LoadParamTemplate(file.Entries(name), list);
    const TemplateLoadMessages messages = LoadReportMessages(report);
    Say(messages.Unknown);
    for (const QString& warning : messages.Warnings)
        Say(warning);
    if (!report.Refused.isEmpty())
        return {Results::DataRefused};
    if (auto failed = OpenPort())
        return *failed;

    // The controller now talks at the new rate: so does the port, for the
    // rest of the run (the session's context); a device server's raw line
    // is set at the server, and the run stops there saying so.
    const JobOutcome end = RunCliJob(*this, [&](const JobContext& context) {
        ParamJob job = CliParamJob(context, list, side, hose);
        job.ShowFailedRows = [this](const QString& text) { Say(text); };
        return WriteAllParams(job);
    });
    if (const CliOutcome failed = CliOutcomeOf(end); failed.Result != 0) {
        Say(end.Message);
        return failed;
    }
    std::printf("%s\n", qPrintable(end.Message));
    return {};
}
