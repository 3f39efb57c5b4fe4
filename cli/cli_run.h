#pragma once
// One run of nm40-cli: the session on the port named on the command line, the
// exchange log where the options send it, and the commands over the core.
#include "cli/cli_commands.h"
#include "link/stream_log_sink.h"
#include "session/session.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <memory>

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

// The exit status of a result of the core, by one table: the tool's own
// outcomes (a port that failed, a file unreadable or unwritable, refused
// data, readiness not confirmed) by the statuses above; the controller's
// codes and the exchange results are the status as they stand.
int ExitStatusOf(ExchangeResult result);

struct JobOutcome;
struct ParamJob;
class ParamListModel;
class ProgressReporter;
// The exit status of a read-all or write-all run of the parameter list:
// the port's failure or the result it stopped at by the table, 1 when some
// rows failed, 75 when the readiness wait after it was not confirmed.
// The exit status of a long job's outcome: 74 for a port that failed (or
// refused a new rate), the status of its result, 1 when lines failed (the
// messages say which), else 0.
int ExitStatusOfOutcome(const JobOutcome& outcome);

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

    // Runs the command with its arguments and gives the exit status.
    // Everything on the command line is checked before the port is opened.
    int Run(const QString& command, const QStringList& args);

    // Ctrl+C was pressed or the controller reported a critical error: the
    // running job stops as the window's Cancel button stops it.
    bool CancelRequested() const;

    // The command table (cli_commands.cpp): every command with its usage,
    // its options and its handler, in the order of --help.
    static std::span<const CliCommand> Commands();

private:
    // Checks the options; an error text for a wrong one.
    QString CheckOptions();
    // The stored port settings and echo with the options applied.
    void ApplyPortSettings();
    void PrintPortSettings();
    // Opens the log where the options send it; false when the file cannot be opened.
    bool OpenLog(const QString& command);
    int RunCommand(const QString& command, const QStringList& args);
    // Lets a critical-error report that has come in reach its handler.
    void TakeIncomingReports();

    bool OpenPort();
    // The end of a command or a job that stopped at a result: message on
    // standard error (the result's own text, a port failure with the
    // system's reason, when none is given), its exit status by the table.
    int Fail(ExchangeResult result, const QString& message = {});
    int Usage(const QString& text);
    int Address(const QStringList& args, int index, bool& ok) const;

    int Send(const QStringList& args);
    int ReadParam(const QStringList& args);
    int WriteParam(const QStringList& args);
    int Info(const QStringList& args);
    int Totalizer(const QStringList& args);
    int TestLink(const QStringList& args);
    int Light(const QStringList& args);
    int CommandStatus(const QStringList& args);
    int InterfaceMode(const QStringList& args);
    // The service tools (cli_tools.cpp).
    int Totalizers(const QStringList& args);
    int Censtar(const QStringList& args);
    int ReadConfig(const QStringList& args);
    int SaveConfigTemplateCommand(const QStringList& args);
    int WriteConfig(const QStringList& args);
    int ParamHelp(const QStringList& args); // cli_help.cpp
    // Reads every parameter of the list (cli_params.cpp).
    int ReadParams(const QStringList& args);
    int SaveImage(const QStringList& args);
    int RestoreImageCommand(const QStringList& args);
    int ViewImage(const QStringList& args);
    int CompareImages(const QStringList& args);
    int ParamTemplatesCommand(const QStringList& args);
    int SaveParamTemplateCommand(const QStringList& args);
    int WriteParamsCommand(const QStringList& args);
    // Checks a parameter template command's name, --side and --hose; the
    // error text for a wrong one.
    QString ParamTemplateTarget(const QStringList& args, const char* command, int& side, int& hose);
    // Reads the controller's configuration into the session; 0, or the exit
    // status of a failure already reported.
    int ReadControllerConfig();
    // A parameter job of nm40-cli on the list: the session's command set, the
    // side and hose given, row messages on standard error.
    ParamJob CliParamJob(ProgressReporter& progress, ParamListModel& list, int side, int hose);

    const QCommandLineParser& m_parser;
    Session m_session;
    int m_address = 0;            // --addr
    std::FILE* m_logFile = nullptr;
    std::unique_ptr<StreamLogSink> m_log;
};
