// nm40-cli: the sides-and-hoses configuration and its templates.
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "cli/cli_progress.h"
#include "cli/cli_run.h"
#include "config/config_io.h"
#include "link/commands.h"
#include "templates/config_templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString YesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// NoAddress prints as "-", so an unset side or hose address shows as a dash, not as a number.
QString Address(std::uint8_t address)
{
    return address == NoAddress ? QStringLiteral("-") : QString::number(address);
}

// The grid as text: a line per side with its address, count and hoses
// ("+" switched on, "-" off).
void PrintConfig(const ConfigRecord& config)
{
    std::printf("side addresses: %s, counts writable: %s, hoses: %u\n", qPrintable(YesNo(config.AllowSideAddr)),
                qPrintable(YesNo(config.CountWritable)), config.TotalHoses);
    std::printf("%s\t%s\t%s\t%s\n", qPrintable(LangString(2)), qPrintable(LangString(3)), qPrintable(LangString(5)),
                qPrintable(LangString(4)));
    // Every side up to SideCountMax is printed, even with a count of zero. Hoses stop at the
    // smaller of Count and SlotsPerSide, so a count above the slot number never indexes past
    // Hoses. For example, Count 2 with hose 5 switched on and an unaddressed hose switched off
    // prints "5+ --".
    for (int s = 0; s < SideCountMax; ++s) {
        const SideRecord& side = config.Sides[s];
        QStringList hoses;
        for (int h = 0; h < side.Count && h < SlotsPerSide; ++h)
            hoses << Address(side.Hoses[h].Addr) + (side.Hoses[h].Checked ? QLatin1Char('+') : QLatin1Char('-'));
        std::printf("%d\t%s\t%d\t%s\n", s + 1, qPrintable(Address(side.Addr)), side.Count, qPrintable(hoses.join(' ')));
    }
}

QString TemplatesFolder(const QCommandLineParser& parser)
{
    return QDir(CliDataFolder(parser)).filePath(QStringLiteral("ConfigTemplates"));
}
} // namespace

// Opens the port and reads the controller's configuration into m_session.CurrentConfig. It gives
// nullopt on success, or else the outcome the caller should return. The job's own error display is
// silenced so a failure is reported once, through Fail.
std::optional<CliOutcome> CliRun::ReadControllerConfig()
{
    if (auto failed = OpenPort())
        return failed;
    const JobOutcome outcome = RunCliJob(*this, [this](const JobContext& context) {
        ConfigJob job {context, m_session.LastKnownSides};
        job.ShowErrorStatus = [](const QString&) {}; // the failure is reported once, below
        return ReadConfiguration(job, m_session.CurrentConfig);
    });
    if (outcome.Result != Results::Ok)
        return Fail(outcome.Result);
    return std::nullopt;
}

CliOutcome CliRun::ReadConfig(const QStringList& args)
{
    if (!args.isEmpty())
        return Usage("read-config takes no arguments");
    if (auto failed = ReadControllerConfig())
        return *failed;
    PrintConfig(m_session.CurrentConfig);
    return {};
}

CliOutcome CliRun::SaveConfigTemplateCommand(const QStringList& args)
{
    if (args.size() != 1 || args[0].trimmed().isEmpty())
        return Usage("save-config-template takes a template name");
    // Checked before anything is sent: a template is never replaced unasked.
    const QString folder = TemplatesFolder(m_parser);
    const QString path = QDir(folder).filePath(TemplateFileName(args[0]));
    // The check on the template file comes before the port is opened, so nothing is sent when the
    // save would be refused.
    if (QFileInfo::exists(path) && !m_parser.isSet(QStringLiteral("overwrite")))
        return {CliEnd::CantCreate, {FormatMessage(OwnMessage(318), QDir::toNativeSeparators(path))}};
    if (auto failed = ReadControllerConfig())
        return *failed;
    // The folder is made only after a successful read, so a failed read leaves the file system
    // untouched.
    if (!QDir().mkpath(folder))
        return {CliEnd::IoError, {LangString(60) + QLatin1Char('\n') + QDir::toNativeSeparators(folder)}};
    // 74 for the file, 65 for counts a template cannot hold.
    if (const FileOutcome saved = SaveConfigTemplate(path, m_session.CurrentConfig); !saved.Ok())
        return {saved.Result, {saved.Message}};
    std::printf("%s\n%s\n", qPrintable(LangString(54)), qPrintable(QDir::toNativeSeparators(path)));
    return {};
}

CliOutcome CliRun::WriteConfig(const QStringList& args)
{
    if (args.size() != 1)
        return Usage("write-config takes a template file");
    ConfigRecord config;
    Sides sides;
    // The template is loaded before the port is touched, so an unreadable file fails without any
    // exchange.
    if (const FileOutcome loaded = LoadConfigTemplate(args[0], config.AllowSideAddr, sides); !loaded.Ok()) {
        return Fail(loaded.Result, loaded.Message);
    }
    // The controller is read first: its answers decide what it can take,
    // and they are what --skip-unchanged compares with.
    if (auto failed = ReadControllerConfig())
        return *failed;
    // Only CountWritable is kept from the controller's answer; the sides come from the template.
    config.CountWritable = m_session.CurrentConfig.CountWritable;
    // As the grid shows a loaded template.
    LayOutTemplateSides(sides);
    // The hose total is recomputed from the laid-out sides. For example, counts of 4, 4 and 0 on
    // the rest give 8.
    config.TotalHoses = 0;
    for (const SideRecord& side : sides)
        config.TotalHoses += side.Count;
    config.Sides = sides;
    // The session's current configuration is replaced by the template's before the write job runs.
    m_session.CurrentConfig = config;

    const JobOutcome result = RunCliJob(*this, [&](const JobContext& context) {
        ConfigJob job {context, m_session.LastKnownSides};
        job.SkipUnchanged = m_parser.isSet(QStringLiteral("skip-unchanged"));
        return WriteConfiguration(job, config);
    });
    // ReadinessUnconfirmed is left to the lines below. For any other failure, a cancel request is
    // checked first, so a failure caused by cancelling reports Cancelled with the job's message.
    if (result.Result != Results::Ok && result.Result != Results::ReadinessUnconfirmed) {
        if (CancelRequested())
            return Fail(Results::Cancelled, result.Message);
        return Fail(result.Result, result.Message);
    }
    // Cancelled in the readiness wait: the values are written, the wait was cut short.
    if (CancelRequested())
        return Fail(Results::Cancelled);
    // The values were written, but readiness was not confirmed; this gives its own result, not
    // success.
    if (result.Result == Results::ReadinessUnconfirmed)
        return Fail(Results::ReadinessUnconfirmed, result.Message);
    std::printf("%s\n", qPrintable(result.Message));
    return {};
}
