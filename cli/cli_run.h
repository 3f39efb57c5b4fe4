#pragma once
// One run of nm40-cli: the session on the port named on the command line, the
// exchange log where the options send it, and the commands over the core.
#include "cli/cli_commands.h"
#include "cli/cli_interrupt.h"
#include "link/stream_log_sink.h"
#include "session/session.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

// Exit statuses besides 0 and the result codes of the operations.
inline constexpr int ExitIncomplete = 1;    // done, but some rows or values failed (the messages say which)
inline constexpr int ExitNoHelp = 1;        // param-help: a code with neither a help document nor a catalogue entry
inline constexpr int ExitUsage = 64;        // wrong command line, nothing sent
inline constexpr int ExitDataError = 65;    // a template or configuration the controller cannot take; nothing sent
inline constexpr int ExitNoInput = 66;      // a template file cannot be read
inline constexpr int ExitUnavailable = 69;  // the controller reported a critical error
inline constexpr int ExitCantCreate = 73;   // a save refused before anything was done (a template exists)
inline constexpr int ExitIoError = 74;      // the port, the log file or a file being saved failed
inline constexpr int ExitNotReady = 75;     // written, but the controller did not report ready

// How a command ended beyond the results of the core: the command line's
// own ends, each with its exit status in the one table. They lie above
// every result of the core (0-255), so none is taken for one.
enum class CliEnd {
    Incomplete = 1001,     // done, but some rows or values failed
    NoHelp = 1002,         // param-help: no help document, no catalogue entry
    Usage = 1003,          // wrong command line, nothing sent
    CantCreate = 1004,     // a save refused before anything was done
    IoError = 1005,        // the port could not be opened, a file not written
    ImagesDiffer = 1006,   // compare-images: the images differ (as cmp(1): 1)
    CompareTrouble = 1007, // compare-images: a file unreadable, wrong arguments (2)
};

// How a command of nm40-cli ended. The run tells the messages on standard
// error, each as "nm40-cli: " and its text (none after the controller's
// critical-error report, which stands alone), and takes the exit status
// from the result through the one table. What the command found (its
// result lines, a partial table) it has printed on standard output.
struct CliOutcome
{
    CliOutcome() = default;
    CliOutcome(ExchangeResult result, const QStringList& messages = {})
        : Result(ResultCode(result))
        , Messages(messages)
    {
    }
    CliOutcome(CliEnd end, const QStringList& messages = {})
        : Result(int(end))
        , Messages(messages)
    {
    }

    // The number of what ended it: Ok (0), a result of the core (a
    // controller's code, an exchange result, one of the tool's own
    // outcomes), or one of the ends above.
    int Result = 0;
    QStringList Messages {};
};

// The exit status of an outcome's result, by one table: the tool's own
// outcomes (a port that failed, a file unreadable or unwritable, refused
// data, readiness not confirmed) and the command line's own ends by the
// statuses above; the controller's codes and the exchange results are the
// status as they stand. code: ResultCode of a result, or a CliEnd's number.
int ExitStatusOf(int code);

struct FleetStation;
struct JobOutcome;
struct ParamJob;
class ParamListModel;
class ProgressReporter;
// A long job's outcome as the command's: PortFailed for a port that failed
// (or refused a new rate), else its result, Incomplete when lines failed
// (the messages said which). No message: the command told what it had to.
CliOutcome CliOutcomeOf(const JobOutcome& outcome);

// A line on standard output.
void PrintLine(const QString& text);
// A number of milliseconds, a rate or an address: digits only, within the limits.
bool ParseCount(const QString& text, int minimum, int maximum, int& value);

// The options every command checks before anything else: an error text for
// a wrong one; address takes --addr (0 when not given).
QString CheckCliOptions(const QCommandLineParser& parser, int& address);

// The command list, the options and the exit statuses, for --help.
QString CliDescription();

// The data folder: --data-dir, else the program's folder where it may be
// written, else the user's data folder.
QString CliDataFolder(const QCommandLineParser& parser);
// --side (1-12) and --hose (1-127), 1 when not given; empty, or what is wrong.
QString CliSideAndHose(const QCommandLineParser& parser, int& side, int& hose);
// The address read-param and write-param send a code to: a side parameter
// to --side, a hose parameter (and the codes below 5) to --hose, unless
// --addr gives the address itself (givenAddress, checked already); a
// controller parameter to 0; with --direct, or for a code the catalogue
// lacks, to --addr (0 by default). A side or hose parameter with no address
// given is refused, as are --addr with --side/--hose and --direct with
// them. Empty, or what is wrong.
QString CliParamAddress(const QCommandLineParser& parser, int code, int givenAddress, int& address);

class CliRun
{
public:
    explicit CliRun(const QCommandLineParser& parser);
    ~CliRun();

    // Runs the command with its arguments, tells its messages and gives
    // the exit status. Everything on the command line is checked before
    // the port is opened.
    int Run(const QString& command, const QStringList& args);

    // Ctrl+C was pressed or the controller reported a critical error: the
    // running job stops as the window's Cancel button stops it.
    bool CancelRequested() const { return m_cancel.Requested(); }
    // The context of a job of this run: the session's, with the run's token.
    JobContext MakeContext(ProgressReporter& progress) { return m_session.MakeContext(progress, m_cancel); }

    // The command table (cli_commands.cpp): every command with its usage,
    // its options and its handler, in the order of --help.
    static std::span<const CliCommand> Commands();

private:
    // Checks the options; an error text for a wrong one.
    QString CheckOptions();
    // The stored port settings and echo with the options applied.
    void ApplyPortSettings();
    void PrintPortSettings();
    // Opens the log where the options send it; the failure when the file
    // cannot be opened.
    std::optional<CliOutcome> OpenLog(const QString& command);
    CliOutcome RunCommand(const QString& command, const QStringList& args);
    // Tells the outcome's messages on standard error.
    void Tell(const CliOutcome& outcome) const;
    // A message on standard error as "nm40-cli: " and its lines (CR LF and
    // CR as the terminal's LF); overProgress starts it at the beginning of
    // the progress line it interrupts. Nothing for an empty text, nor once
    // the controller's critical-error report was shown: it stands alone.
    void Say(const QString& text, bool overProgress = false) const;
    // Lets a critical-error report that has come in reach its handler.
    void TakeIncomingReports();

    // Opens the port; the failure (74 with the port and the system's
    // reason) when it cannot.
    std::optional<CliOutcome> OpenPort();
    // The end of a command or a job that stopped at a result, with its
    // message: the one given, else the result's own text (a port failure
    // with the system's reason).
    CliOutcome Fail(ExchangeResult result, const QString& message = {});
    static CliOutcome Usage(const QString& text);
    int Address(const QStringList& args, int index, bool& ok) const;

    CliOutcome Send(const QStringList& args);
    CliOutcome ReadParam(const QStringList& args);
    CliOutcome WriteParam(const QStringList& args);
    CliOutcome Info(const QStringList& args);
    CliOutcome Totalizer(const QStringList& args);
    CliOutcome TestLink(const QStringList& args);
    CliOutcome Light(const QStringList& args);
    CliOutcome CommandStatus(const QStringList& args);
    CliOutcome InterfaceMode(const QStringList& args);
    // The service tools (cli_tools.cpp).
    CliOutcome Totalizers(const QStringList& args);
    CliOutcome Censtar(const QStringList& args);
    CliOutcome ReadConfig(const QStringList& args);
    CliOutcome SaveConfigTemplateCommand(const QStringList& args);
    CliOutcome WriteConfig(const QStringList& args);
    CliOutcome ParamHelp(const QStringList& args); // cli_help.cpp
    // Reads every parameter of the list (cli_params.cpp).
    CliOutcome ReadParams(const QStringList& args);
    CliOutcome SaveImage(const QStringList& args);
    CliOutcome RestoreImageCommand(const QStringList& args);
    CliOutcome ViewImage(const QStringList& args);
    CliOutcome CompareImages(const QStringList& args);
    CliOutcome ParamTemplatesCommand(const QStringList& args);
    // The fleet commands (cli_fleet.cpp).
    CliOutcome Fleet(const QStringList& args);
    CliOutcome FleetStatus(const QStringList& args);
    CliOutcome FleetRestorePlan(const QList<FleetStation>& stations, const QString& store);
    CliOutcome SaveParamTemplateCommand(const QStringList& args);
    CliOutcome WriteParamsCommand(const QStringList& args);
    // Checks a parameter template command's name, --side and --hose; the
    // error text for a wrong one.
    QString ParamTemplateTarget(const QStringList& args, const char* command, int& side, int& hose);
    // Reads the controller's configuration into the session; the failure
    // when it could not.
    std::optional<CliOutcome> ReadControllerConfig();
    // A parameter job of nm40-cli on the list: the session's command set, the
    // side and hose given, row messages on standard error.
    ParamJob CliParamJob(const JobContext& context, ParamListModel& list, int side, int hose);

    const QCommandLineParser& m_parser;
    Session m_session;
    int m_address = 0;            // --addr
    std::FILE* m_logFile = nullptr;
    std::unique_ptr<StreamLogSink> m_log;
    // Requested by a critical-error report; follows Ctrl+C.
    CancelToken m_cancel {ProcessStop()};
    // The controller's critical-error report was shown: it ends this run,
    // and no message of the job it cut short follows it.
    bool m_reportShown = false;
};
