// nm40-cli fleet: back up, check and restore every station of a stations
// file at once, each on its own line, and tell how long each has gone
// without a backup.
#include "base/lang_table.h"
#include "base/safe_file.h"
#include "cli/cli_console.h"
#include "cli/cli_fleet_console.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_run.h"
#include "fleet/fleet_report.h"
#include "fleet/fleet_run.h"
#include "fleet/stations_file.h"
#include "link/commands.h"
#include "link/port_factory.h"
#include "sim/demo_port.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {
QString Opt(const char* name)
{
    return QString::fromLatin1(name);
}

// Lines at once when --jobs is not given: every station, up to this many.
constexpr int DefaultJobsMax = 32;
// Upper bound for --jobs: a larger value is refused as a usage error, not clamped.
constexpr int JobsMax = 256;

// A report file's folder must be there before the stations are read for
// minutes.
QString ReportTargetProblem(const QCommandLineParser& parser, const char* option)
{
    if (!parser.isSet(Opt(option)))
        return {};
    const QFileInfo target(parser.value(Opt(option)));
    // Refused when the value is blank, names an existing folder, or its parent folder is missing.
    // For example, --json out/r.json fails when out/ does not exist, before any station is
    // contacted.
    if (parser.value(Opt(option)).trimmed().isEmpty() || target.isDir() || !target.absoluteDir().exists())
        return LangString(191) + QStringLiteral(": ") + QDir::toNativeSeparators(target.absoluteFilePath());
    return {};
}

bool StderrIsTerminal()
{
#ifdef _WIN32
    return false; // the console's cursor commands are not relied on there
#else
    // isatty returns 1 only for a terminal. A pipe or file gives 0, so FleetConsole writes one
    // line per step instead of redrawing in place.
    return ::isatty(STDERR_FILENO) == 1;
#endif
}
} // namespace

CliOutcome CliRun::Fleet(const QStringList& args)
{
    // value(0) is empty when there are no arguments, which falls through to the usage error below.
    const QString what = args.value(0);
    if (what == QLatin1String("status"))
        return FleetStatus(args.mid(1));
    // Backup is the default, so anything other than check, restore or backup, including an empty
    // word, reaches the usage return.
    FleetCommand command = FleetCommand::Backup;
    if (what == QLatin1String("check"))
        command = FleetCommand::Check;
    else if (what == QLatin1String("restore"))
        command = FleetCommand::Restore;
    else if (what != QLatin1String("backup"))
        return Usage(QStringLiteral("fleet takes backup, check, restore or status, then the stations file"));
    // Exactly the subcommand and the stations file; status, handled above, takes the file as
    // optional.
    if (args.size() != 2)
        return Usage(QStringLiteral("fleet %1 takes the stations file").arg(what));
    const QString store = m_parser.value(Opt("store"));
    if (store.trimmed().isEmpty())
        return Usage(QStringLiteral("fleet %1 takes --store DIR").arg(what));
    // Only check and restore require the store folder to exist already; backup is let through
    // without it.
    if (command != FleetCommand::Backup && !QFileInfo(store).isDir())
        return {Results::FileUnreadable, {QStringLiteral("%1: no such folder").arg(QDir::toNativeSeparators(store))}};
    // 0 stands for no --jobs; the number of lines is then derived from the station count below.
    int jobs = 0;
    if (m_parser.isSet(Opt("jobs")) && !ParseCount(m_parser.value(Opt("jobs")), 1, JobsMax, jobs))
        return Usage(QStringLiteral("--jobs takes a number of lines from 1 to %1, not \"%2\"").arg(JobsMax).arg(m_parser.value(Opt("jobs"))));
    // Both report paths are checked before the stations file is read, so a bad path ends the run
    // before any exchange.
    for (const char* option : {"json", "html"})
        if (const QString problem = ReportTargetProblem(m_parser, option); !problem.isEmpty())
            return {CliEnd::CantCreate, {problem}};

    // The stations file is checked whole before anything is sent.
    StationsFile file = ReadStationsFile(args[1]);
    // A problem anywhere in the stations file refuses the whole run; no station is contacted.
    if (!file.Problem.isEmpty())
        return {Results::DataRefused, {file.Problem}};
    // The first station whose password PasswordRefusal rejects ends the run, reported as
    // file:line: reason.
    for (const FleetStation& station : file.Stations)
        if (const QString refused = PasswordRefusal(station.Password); !refused.isEmpty())
            return {Results::DataRefused,
                    {QStringLiteral("%1:%2: %3").arg(QDir::toNativeSeparators(args[1])).arg(station.Line).arg(refused)}};
    QList<FleetStation> stations = file.Stations;
    // --only is a comma list with empty items skipped and names trimmed, so "a, b" selects a and
    // b. An unknown name is a usage error. Stations not named are removed, and the rest keep their
    // file order.
    if (m_parser.isSet(Opt("only"))) {
        const QStringList only = m_parser.value(Opt("only")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& name : only)
            if (std::none_of(stations.begin(), stations.end(), [&](const FleetStation& s) { return s.Name == name.trimmed(); }))
                return Usage(QStringLiteral("--only: no station \"%1\" in %2").arg(name.trimmed(), args[1]));
        stations.removeIf([&](const FleetStation& s) {
            return std::none_of(only.begin(), only.end(), [&](const QString& name) { return name.trimmed() == s.Name; });
        });
    }

    // Without --yes a restore only prints its plan, and nothing is sent.
    if (command == FleetCommand::Restore && !m_parser.isSet(Opt("yes")))
        return FleetRestorePlan(stations, store);
    // A restore writes: a station with no password would fail at its first
    // write, so the run is refused before anything is sent.
    if (command == FleetCommand::Restore && m_session.Commands().WritePassword().isEmpty()) {
        QStringList without;
        for (const FleetStation& station : stations)
            if (station.Password.isEmpty())
                without << station.Name;
        if (!without.isEmpty())
            return Usage(QStringLiteral("fleet restore: no write password for %1 (a password column, NM40_PASSWORD or --password)")
                             .arg(without.join(QStringLiteral(", "))));
    }

    FleetRunOptions options;
    options.Command = command;
    options.Store = store;
    // Without --jobs there is one line per station, up to DefaultJobsMax: 5 stations give 5 lines,
    // 40 give 32.
    options.Jobs = jobs > 0 ? jobs : std::min<int>(int(stations.size()), DefaultJobsMax);
    options.Ports = PortsByName(&DemoPort::Make);
    // Line settings, echo and password come from the session, so command-line overrides apply to
    // every station alike.
    options.Line = m_session.CurrentPort().Settings();
    options.Echo = m_session.Engine().EchoEnabled;
    options.Password = m_session.Commands().WritePassword();
    // Points at the process stop that Ctrl+C sets while the CancellableJob below is alive.
    options.Stop = &ProcessStop();
    options.Now = [] { return QDateTime::currentDateTimeUtc(); };
    QStringList names;
    for (const FleetStation& station : stations)
        names << station.Name;
    // The inner scope ends the console and the CancellableJob before the table is printed. The
    // console's destructor clears the running lines, and after the run a Ctrl+C ends the tool at
    // once again.
    FleetReport report;
    {
        // Ctrl+C stops every station after its current exchange.
        CancellableJob cancellable;
        FleetConsole console(names, stderr, StderrIsTerminal());
        // The lambda captures console by reference, which is valid only inside this scope;
        // RunFleet must not call Progress after it returns.
        options.Progress = [&console](const FleetProgress& progress) { console.Show(progress); };
        report = RunFleet(stations, options);
    }

    for (const QString& line : FleetReportTable(report))
        PrintLine(line);
    QStringList messages;
    // An unset option counts as saved. On failure the message is collected and false is returned.
    const auto save = [&](const char* option, const QByteArray& bytes) {
        if (!m_parser.isSet(Opt(option)))
            return true;
        const QString failure = SaveWholeFile(m_parser.value(Opt(option)), bytes);
        if (!failure.isEmpty())
            messages << failure;
        return failure.isEmpty();
    };
    // Bitwise & rather than && so that the HTML report is still written when the JSON save fails.
    const bool saved = save("json", FleetReportJson(report)) & save("html", FleetReportHtml(report));

    QStringList failed, cut;
    bool holes = false;
    // A cut station counts only as cut, never as failed. holes records any station with unanswered
    // values, even one that succeeded.
    for (const FleetStationResult& station : report.Stations) {
        if (station.Cut)
            cut << station.Station.Name;
        else if (!station.Succeeded())
            failed << station.Station.Name;
        holes = holes || station.Unanswered > 0;
    }
    if (!cut.isEmpty())
        messages << QStringLiteral("cancelled: %1 of %2 stations cut short (%3)").arg(cut.size()).arg(report.Stations.size()).arg(cut.join(QStringLiteral(", ")));
    if (!failed.isEmpty())
        messages << QStringLiteral("%1 of %2 stations failed: %3").arg(failed.size()).arg(report.Stations.size()).arg(failed.join(QStringLiteral(", ")));
    // Exit precedence: a cancellation outranks a save failure, which outranks failed stations or
    // holes. For example, one cut and one failed station end as Cancelled, with both messages.
    if (!cut.isEmpty())
        return {Results::Cancelled, messages};
    if (!saved)
        return {CliEnd::IoError, messages};
    if (!failed.isEmpty() || holes)
        return {CliEnd::Incomplete, messages};
    return {Results::Ok, messages};
}

// Prints one row per station and always adds the note that nothing was sent. It returns Incomplete
// when any station has no restorable image, and Ok otherwise.
CliOutcome CliRun::FleetRestorePlan(const QList<FleetStation>& stations, const QString& store)
{
    // Nothing is sent: what a restore with --yes would write, to which
    // station.
    const FleetStore images(store);
    QList<QStringList> rows {{QStringLiteral("Station"), QStringLiteral("Port"), QStringLiteral("Image"), QStringLiteral("Values")}};
    QStringList refused;
    for (const FleetStation& station : stations) {
        const PlannedRestore plan = PlanRestore(station, images);
        if (plan.Result != Results::Ok) {
            // Only the last line of a multi-line problem goes into the Values column.
            rows << QStringList {station.Name, station.Port, QStringLiteral("-"), plan.Problem.section(QLatin1Char('\n'), -1)};
            refused << station.Name;
            continue;
        }
        rows << QStringList {station.Name, station.Port, QDir::toNativeSeparators(plan.Image), QString::number(plan.Values)};
    }
    for (const QString& line : AlignedColumns(rows))
        PrintLine(line);
    QStringList messages {QStringLiteral("nothing was sent: fleet restore writes only with --yes")};
    if (!refused.isEmpty()) {
        messages << QStringLiteral("%1 of %2 stations have no image that can be restored: %3")
                        .arg(refused.size()).arg(stations.size()).arg(refused.join(QStringLiteral(", ")));
        return {CliEnd::Incomplete, messages};
    }
    return {Results::Ok, messages};
}

CliOutcome CliRun::FleetStatus(const QStringList& args)
{
    // With no argument, the stations are taken from the store folder itself, which must then
    // exist.
    if (args.size() > 1)
        return Usage(QStringLiteral("fleet status takes at most the stations file"));
    const QString storeFolder = m_parser.value(Opt("store"));
    if (storeFolder.trimmed().isEmpty())
        return Usage(QStringLiteral("fleet status takes --store DIR"));
    // -1 means no --older-than, so no station is marked for age. With 0, every image taken before
    // now is marked.
    int olderThan = -1;
    if (m_parser.isSet(Opt("older-than")) && !ParseCount(m_parser.value(Opt("older-than")), 0, 100000, olderThan))
        return Usage(QStringLiteral("--older-than takes a number of days, not \"%1\"").arg(m_parser.value(Opt("older-than"))));
    const FleetStore store(storeFolder);
    QStringList names;
    if (args.size() == 1) {
        const StationsFile file = ReadStationsFile(args[0]);
        if (!file.Problem.isEmpty())
            return {Results::DataRefused, {file.Problem}};
        for (const FleetStation& station : file.Stations)
            names << station.Name;
    } else {
        if (!QFileInfo(storeFolder).isDir())
            return {Results::FileUnreadable, {QStringLiteral("%1: no such folder").arg(QDir::toNativeSeparators(storeFolder))}};
        names = store.Stations();
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QStringList> rows {{QStringLiteral("Station"), QStringLiteral("Last backup"), QStringLiteral("Outcome"),
                              QStringLiteral("Last image"), QStringLiteral("Days"), QString()}};
    QStringList marked;
    for (const QString& name : names) {
        QStringList row {name, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QString()};
        const QList<FleetHistoryEntry> history = store.History(name);
        // History is walked from its end, so the newest backup entry fills the Last backup and
        // Outcome columns; other commands are skipped.
        for (auto entry = history.crbegin(); entry != history.crend(); ++entry) {
            if (entry->Command != QLatin1String("backup"))
                continue;
            row[1] = FleetTimeText(entry->When);
            row[2] = entry->Outcome;
            break;
        }
        const QString last = store.LastImage(name);
        // The age comes from the last image's file name through ImageTime, not from the history. A
        // missing image, or a name that yields no time, counts as never backed up.
        const std::optional<QDateTime> taken = last.isEmpty() ? std::nullopt : FleetStore::ImageTime(name, QFileInfo(last).fileName());
        if (!taken) {
            row[5] = QStringLiteral("never backed up");
            marked << name;
        } else {
            const qint64 seconds = taken->secsTo(now);
            row[3] = FleetTimeText(*taken);
            // Whole days, rounded down: 90000 seconds shows as 1.
            row[4] = QString::number(seconds / 86400);
            // A station is marked when the image is strictly older than the limit: with
            // --older-than 7, an image 7 days and 1 second old is marked, and one exactly 7 days
            // old is not.
            if (olderThan >= 0 && seconds > qint64(olderThan) * 86400) {
                row[5] = QStringLiteral("older than %1 days").arg(olderThan);
                marked << name;
            }
        }
        rows << row;
    }
    for (const QString& line : AlignedColumns(rows, {4}))
        PrintLine(line);
    // A station never backed up or too old makes the exit Incomplete, and the message names each
    // such station.
    if (!marked.isEmpty())
        return {CliEnd::Incomplete, {QStringLiteral("%1 of %2 stations need a backup: %3").arg(marked.size()).arg(names.size()).arg(marked.join(QStringLiteral(", ")))}};
    return {};
}
