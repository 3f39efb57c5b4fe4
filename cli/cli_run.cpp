#include "cli/cli_run.h"

#include "base/data_folder.h"
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "cli/cli_console.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_progress.h"
#include "link/commands.h"
#include "link/network_address.h"
#include "link/password_change.h"
#include "link/port_error.h"
#include "link/rate_follow.h"
#include "link/serial_port.h"
#include "link/terminal_request.h"
#include "params/param_catalogue.h"
#include "params/param_help.h"
#include "params/param_values.h"
#include "service/dispenser_commands.h"
#include "sim/demo_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <cerrno>
#include <cstring>


namespace {
QString Opt(const char* name)
{
    return QString::fromLatin1(name);
}


// The write password typed on the terminal, not shown while typed.
QString AskPasswordOnTerminal(const QString& prompt)
{
    std::fputs(qPrintable(prompt + QStringLiteral(": ")), stderr);
    std::fflush(stderr);
    return ReadUnseenLine();
}

// The value to send for a typed value, checked as the window checks it; the
// message of the check that refused it otherwise. The parameters page never
// opens an editor on a read-only parameter; a value as on the wire (--raw,
// or a code the catalogue does not know) is taken as the arbitrary parameter
// dialog takes it: one to six digits.
bool WireValue(int code, const QString& typed, bool raw, QString& wire, QString& error)
{
    const int index = FindParam(code);
    if (index >= 0 && ParDefs()[index].ReadOnly) {
        error = LangString(20);
        return false;
    }
    if (raw || index < 0) {
        const QString value = TrimBlanks(typed);
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
        if (value.isEmpty())
            error = LangString(161);
        else if (value.size() > 6)
            error = ErrorText(ValueTooLong, code == PasswordCode ? QString() : value); // a password is never echoed
        else if (!digits.match(value).hasMatch())
            error = LangString(67);
        wire = value;
        return error.isEmpty();
    }
    const TParam& param = ParDefs()[index];
    if (param.Format == FormatOptions) {
        const std::optional<QString> text = ParamWireText(code, typed, WireSource::Editor);
        if (!text) {
            error = LangString(67) + QStringLiteral(": ") + SplitOptions(param.Options).join(QStringLiteral(", "));
            return false;
        }
        wire = *text;
        return true;
    }
    const ParamInputCheck check = param.Format == FormatDigitPair ? CheckDigitPairInput(code, typed)
                                                                  : CheckParamInput(code, typed);
    if (!check.Accepted()) {
        error = check.Message == 24 || check.Message == 68
                    ? WithAllowedValues(LangString(check.Message), ParamAllowedText(param))
                    : LangString(check.Message);
        return false;
    }
    wire = check.WireText;
    return true;
}

// The addresses the tool talks to: 0 the controller, 1-127 sides and hoses.
constexpr int MaxDeviceAddress = 127;

bool ParseDeviceAddress(const QString& text, int& address)
{
    return ParseCount(text, 0, MaxDeviceAddress, address);
}

const char* ParityName(Parity parity)
{
    switch (parity) {
    case Parity::None: return "none";
    case Parity::Odd: return "odd";
    case Parity::Even: return "even";
    case Parity::Mark: return "mark";
    case Parity::Space: return "space";
    }
    return "?";
}

const char* StopBitsName(StopBits bits)
{
    switch (bits) {
    case StopBits::One: return "1";
    case StopBits::OneAndHalf: return "1.5";
    case StopBits::Two: return "2";
    }
    return "?";
}
} // namespace

void PrintLine(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
}

bool ParseCount(const QString& text, int minimum, int maximum, int& value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return false;
    value = text.toInt();
    return value >= minimum && value <= maximum;
}

namespace {
// The exit statuses of nm40-cli, once: what each means for --help, and the
// results of the core that end a run with it. A row whose status is
// PassThrough stands for a range of results that are the status as they are.
constexpr int PassThrough = -1;
constexpr int Code(ExchangeResult result)
{
    return ResultCode(result);
}
constexpr int Code(CliEnd end)
{
    return int(end);
}
struct ExitStatusRow
{
    const char* Label;           // the status as --help shows it
    int Status;                  // or PassThrough
    int Results[3];              // the results and ends that map to Status (0: none)
    const char* Help;            // lines after the first indented under it; none: not listed
};
constexpr ExitStatusRow ExitStatusTable[] = {
    {"0", 0, {}, "success"},
    {"1", ExitIncomplete, {Code(CliEnd::Incomplete), Code(CliEnd::NoHelp)},
     "read-params: some rows could not be read (the messages say which);\n"
     "save-image: the image was saved, but some values did not answer and are\n"
     "stored as \"-//-\" (the messages say which);\n"
     "param-help: no help document and no such parameter;\n"
     "fleet: a station failed or gave an image with values stored as \"-//-\" (the\n"
     "table says which); fleet status: a station never backed up or older than\n"
     "--older-than"},
    {"2-99", PassThrough, {}, "the controller's error code (10 no such parameter, 14 wrong password, ...)"},
    {"100-", PassThrough, {},
     "the tool's result codes (101 no reply, 104 wrong check character,\n"
     "107 cancelled, 200-203 dispenser command state, ...)"},
    {"64", ExitUsage, {Code(CliEnd::Usage)}, "wrong command line or refused value; nothing was sent"},
    {"65", ExitDataError, {Code(Results::DataRefused)},
     "the template, image or configuration cannot be written to the controller\n"
     "(the message says why), or a stations file is refused (the message names\n"
     "its line and column); nothing was sent"},
    {"66", ExitNoInput, {Code(Results::FileUnreadable)}, "the template or image file cannot be read"},
    {"69", ExitUnavailable, {Code(Results::DeviceReport)},
     "the controller reported a critical error (its report on standard error);\n"
     "nothing more was sent to it"},
    {"73", ExitCantCreate, {Code(CliEnd::CantCreate)},
     "refused before anything was done: a template exists (without --overwrite),\n"
     "the templates file cannot be read, or the target's folder is missing"},
    {"74", ExitIoError, {Code(Results::PortFailed), Code(Results::FileNotWritten), Code(CliEnd::IoError)},
     "the port or the log file failed, or a file could not be saved (the old\n"
     "file stays whole; the message names the file and the system's reason);\n"
     "a port lost during restore-image: the values written before it are told"},
    {"75", ExitNotReady, {Code(Results::ReadinessUnconfirmed)},
     "the configuration was written but the controller did not report ready"},
    // compare-images answers as cmp(1) does, as its line of the command
    // list says.
    {"1", 1, {Code(CliEnd::ImagesDiffer)}, nullptr},
    {"2", 2, {Code(CliEnd::CompareTrouble)}, nullptr},
};

// The exit-status list of --help, from the table.
QString ExitStatusHelp()
{
    QStringList lines;
    for (const ExitStatusRow& row : ExitStatusTable) {
        if (!row.Help)
            continue;
        const QStringList help = QString::fromUtf8(row.Help).split(QLatin1Char('\n'));
        lines << QStringLiteral("  %1%2").arg(QString::fromLatin1(row.Label), -6).arg(help.first());
        for (qsizetype i = 1; i < help.size(); ++i)
            lines << QStringLiteral("        ") + help[i];
    }
    return lines.join(QLatin1Char('\n'));
}
} // namespace

QString CliDescription()
{
    return QStringLiteral(
        "M-40 controller configurator, command line.\n"
        "\n"
        "Commands:\n")
        + CliCommandList()
        + QStringLiteral(
        "Addresses (ADDR, --addr) are 0 (the controller) to 127.\n"
        "\n"
        "Port settings: the port name, rate, data bits, parity, stop bits, flow control,\n"
        "time-outs and echo are the window's stored settings (its port settings dialog;\n"
        "-v shows the file they are stored in); the options below override them for this\n"
        "run and are not stored.\n"
        "\n"
        "Device servers: rfc2217://HOST:PORT sets the server's line (rate, data bits,\n"
        "parity, stop bits, flow control) as a serial port does; tcp://HOST:PORT sends raw\n"
        "bytes over the line as the server has set it up, so the line settings, and a new\n"
        "controller rate (code 42), must be set at the server. The protocol and the write\n"
        "password travel in clear: keep device servers on a closed network or use an SSH\n"
        "tunnel.\n"
        "\n"
        "Ctrl+C during a dispenser command, a configuration read or write, read-params,\n"
        "save-param-template, write-params, an image job, a totalizer reading, a Censtar\n"
        "channel run or a fleet run cancels it as the window's Cancel button does (the\n"
        "dispenser command is interrupted; a cancelled read saves no template and an image\n"
        "being saved is not written; every station of a fleet stops after its current\n"
        "exchange, and the table lists those cut short).\n"
        "\n"
        "Exit status:\n")
        + ExitStatusHelp();
}

QString CliDataFolder(const QCommandLineParser& parser)
{
    return parser.isSet(Opt("data-dir")) ? parser.value(Opt("data-dir"))
                                         : DefaultDataFolder(QCoreApplication::applicationDirPath());
}

CliRun::CliRun(const QCommandLineParser& parser)
    : m_parser(parser)
    , m_session(PortsByName(&DemoPort::Make))
{
    // Asked again once when the controller refuses the password, saying so.
    m_session.Commands().SetPasswordPrompt([this] {
        DeviceCommands& commands = m_session.Commands();
        commands.EnterWritePassword(AskPasswordOnTerminal(commands.PasswordRefused() ? OwnMessage(790) : LangString(46)));
    });
}

CliRun::~CliRun()
{
    m_session.Engine().SetLogSink(nullptr);
    if (m_logFile)
        std::fclose(m_logFile);
}

CliOutcome CliRun::Usage(const QString& text)
{
    return {CliEnd::Usage, {text}};
}

int ExitStatusOf(int code)
{
    for (const ExitStatusRow& row : ExitStatusTable)
        for (const int mapped : row.Results)
            if (mapped != 0 && mapped == code)
                return row.Status;
    return code;
}

CliOutcome CliOutcomeOf(const JobOutcome& outcome)
{
    if (!outcome.PortFailure.isEmpty())
        return {Results::PortFailed};
    if (outcome.Result != Results::Ok)
        return {outcome.Result};
    return outcome.Failed.isEmpty() ? CliOutcome {} : CliOutcome {CliEnd::Incomplete};
}

CliOutcome CliRun::Fail(ExchangeResult result, const QString& message)
{
    return {result, {message.isEmpty() ? m_session.Commands().ResultText(result) : message}};
}

void CliRun::Tell(const CliOutcome& outcome) const
{
    for (const QString& message : outcome.Messages)
        Say(message);
}

void CliRun::Say(const QString& text, bool overProgress) const
{
    // A controller that reported a critical error ends the run with its
    // report, already on standard error, and nothing besides.
    if (m_reportShown || text.isEmpty())
        return;
    // Messages hold CR LF as the boxes show them; the terminal takes LF.
    const QString lines =
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "%snm40-cli: %s\n", overProgress ? "\r" : "", qPrintable(lines));
}

std::optional<CliOutcome> CliRun::OpenPort()
{
    if (const QString refused = m_session.CurrentPort().TryOpen(); !refused.isEmpty())
        return CliOutcome {CliEnd::IoError, {m_session.CurrentPort().Settings().Port + QStringLiteral(": ") + refused}};
    if (const auto* serial = qobject_cast<const SerialPort*>(&m_session.CurrentPort()); serial && m_parser.isSet(Opt("v")))
        std::fprintf(stderr, "nm40-cli: %s\n", qPrintable(SerialPort::LowLatencyText(serial->LowLatencyState())));
    return std::nullopt;
}

int CliRun::Address(const QStringList& args, int index, bool& ok) const
{
    int address = 0;
    ok = ParseDeviceAddress(args.value(index), address);
    return address;
}

QString CliRun::CheckOptions()
{
    return CheckCliOptions(m_parser, m_address);
}

QString CheckCliOptions(const QCommandLineParser& parser, int& address)
{
    if (!ParseDeviceAddress(parser.value(Opt("addr")), address))
        return QStringLiteral("--addr takes a network address from 0 to %1, not \"%2\"")
            .arg(MaxDeviceAddress)
            .arg(parser.value(Opt("addr")));
    int number = 0;
    if (parser.isSet(Opt("baud")) && !ParseCount(parser.value(Opt("baud")), 1, 10000000, number))
        return QStringLiteral("--baud takes a rate in baud, not \"%1\"").arg(parser.value(Opt("baud")));
    if (parser.isSet(Opt("echo")) && parser.isSet(Opt("no-echo")))
        return QStringLiteral("--echo and --no-echo exclude each other");
    if (parser.isSet(Opt("port")) && parser.value(Opt("port")).trimmed().isEmpty())
        return QStringLiteral("--port takes a port name");
    // A device server's address that cannot be used is a wrong command
    // line, told before anything is opened.
    if (QString error; parser.isSet(Opt("port")) && IsNetworkPortName(parser.value(Opt("port")))
                       && !ParseNetworkAddress(parser.value(Opt("port")), &error))
        return QStringLiteral("--port: %1").arg(error);
    for (const CliOption& option : CliOptions()) {
        if (option.Timeout && parser.isSet(Opt(option.Name)) && !ParseCount(parser.value(Opt(option.Name)), 0, MaxPortTimeoutMs, number))
            return QStringLiteral("--%1 takes milliseconds from 0 to %2, not \"%3\"")
                .arg(Opt(option.Name))
                .arg(MaxPortTimeoutMs)
                .arg(parser.value(Opt(option.Name)));
    }
    return {};
}

void CliRun::ApplyPortSettings()
{
    // The window's stored settings: the port and "Echo".
    QSettings store;
    m_session.LoadSettings(store);
    PortSettings settings = m_session.CurrentPort().Settings();
    if (m_parser.isSet(Opt("port")))
        settings.Port = m_parser.value(Opt("port"));
    if (m_parser.isSet(Opt("baud")))
        settings.BaudRate = m_parser.value(Opt("baud")).toInt();
    for (const CliOption& option : CliOptions()) {
        if (option.Timeout && m_parser.isSet(Opt(option.Name)))
            settings.Timeouts.*option.Timeout = m_parser.value(Opt(option.Name)).toInt();
    }
    m_session.SetPortSettings(settings);
    if (m_parser.isSet(Opt("echo")))
        m_session.Engine().EchoEnabled = true;
    if (m_parser.isSet(Opt("no-echo")))
        m_session.Engine().EchoEnabled = false;
}

void CliRun::PrintPortSettings()
{
    const PortSettings& s = m_session.CurrentPort().Settings();
    const PortTimeouts& t = s.Timeouts;
    std::fprintf(stderr, "nm40-cli: stored settings: %s\n", qPrintable(QSettings().fileName()));
    std::fprintf(stderr, "nm40-cli: port %s, %d baud, %d data bits, parity %s, stop bits %s, flow control %s, echo %s\n",
                 qPrintable(s.Port), s.BaudRate, s.DataBits, ParityName(s.Parity), StopBitsName(s.StopBits),
                 qPrintable(FlowControlName(s).toLower()), m_session.Engine().EchoEnabled ? "on" : "off");
    std::fprintf(stderr,
                 "nm40-cli: time-outs: read interval %d ms, read %d ms + %d ms per byte, write %d ms + %d ms per byte\n",
                 t.ReadInterval, t.ReadTotalConstant, t.ReadTotalMultiplier, t.WriteTotalConstant,
                 t.WriteTotalMultiplier);
    if (!m_session.CurrentPort().AppliesLineSettings())
        std::fprintf(stderr,
                     "nm40-cli: raw TCP: the rate, data bits, parity, stop bits and flow control are the device "
                     "server's and are not applied from here; set them at the server (the time-outs and echo apply)\n");
}


std::optional<CliOutcome> CliRun::OpenLog(const QString& command)
{
    // The free request shows its exchange on standard output; every other
    // command prints its result there and logs only when asked.
    const bool logToStdout = command == QLatin1String("send") && !m_parser.isSet(Opt("log"));
    if (m_parser.isSet(Opt("log"))) {
        const QString path = m_parser.value(Opt("log"));
        m_logFile = OpenOwnFileForAppend(path);
        if (!m_logFile) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            return CliOutcome {CliEnd::IoError, {path + QStringLiteral(": ") + reason}};
        }
        m_log = std::make_unique<StreamLogSink>(m_logFile, StreamLogSink::Encoding::Cp1251);
    } else if (logToStdout || m_parser.isSet(Opt("v"))) {
        m_log = std::make_unique<StreamLogSink>(logToStdout ? stdout : stderr, StreamLogSink::Encoding::Local8Bit);
    }
    // A log that stops being written (a full disk) is told at once: the run
    // goes on, and whoever watches it knows the log ends there.
    if (m_log) {
        const QString where = m_parser.isSet(Opt("log")) ? QDir::toNativeSeparators(m_parser.value(Opt("log")))
                              : logToStdout                 ? QStringLiteral("stdout")
                                                            : QStringLiteral("stderr");
        m_log->SetFailureHandler([where](int error) {
            std::fprintf(stderr, "\nnm40-cli: %s\n",
                         qPrintable(FormatMessage(OwnMessage(605), where, QString::fromLocal8Bit(std::strerror(error)))));
            std::fflush(stderr);
        });
    }
    m_session.Engine().SetLogSink(m_log.get());
    return std::nullopt;
}

void CliRun::TakeIncomingReports()
{
    QCoreApplication::processEvents();
}

int CliRun::Run(const QString& command, const QStringList& args)
{
    const auto refused = [this](const CliOutcome& outcome) {
        Tell(outcome);
        return ExitStatusOf(outcome.Result);
    };
    if (const QString error = CheckOptions(); !error.isEmpty())
        return refused(Usage(error));
    // A fleet's stations talk on many lines at once: one log of them all
    // could not be read.
    if (command == QLatin1String("fleet") && m_parser.isSet(Opt("log")))
        return refused(Usage(QStringLiteral("fleet keeps no exchange log: --log is for a command on one line")));
    QString password = m_parser.value(Opt("password"));
    if (password.isEmpty())
        password = qEnvironmentVariable("NM40_PASSWORD");
    if (!password.isEmpty() && m_session.Commands().EnterWritePassword(password) == PasswordEntry::TooLong)
        return refused(Usage(LangString(47)));

    ApplyPortSettings();
    if (m_parser.isSet(Opt("v")))
        PrintPortSettings();
    if (auto failed = OpenLog(command))
        return refused(*failed);
    // A critical-error report of the controller ends the run, as its window
    // ends the program: the report is shown, a running job is cancelled.
    m_session.Engine().SetFatalReportHandler([this](const QString& text) {
        m_reportShown = true;
        m_cancel.Request();
        std::fprintf(stderr, "nm40-cli: %s\n", qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    });

    // A line that brings every request back while echo suppression is off
    // is told once: its echo is never taken for the controller's reply.
    m_session.Engine().SetLineEchoHandler([] {
        std::fprintf(stderr, "nm40-cli: %s (--echo)\n", qPrintable(OwnMessage(227)));
    });

    const CliOutcome outcome = RunCommand(command, args);
    Tell(outcome);
    int status = ExitStatusOf(outcome.Result);
    if (outcome.Result != int(CliEnd::Usage))
        TakeIncomingReports();
    if (m_reportShown)
        status = ExitUnavailable;
    // The loss was told when it happened; a run that did its work still
    // fails, as its log is incomplete, and a failed run keeps its own status.
    if (m_log && m_log->Failed() && status == 0)
        status = ExitIoError;
    return status;
}

CliOutcome CliRun::RunCommand(const QString& command, const QStringList& args)
{
    for (const CliCommand& row : Commands()) {
        if (command != QLatin1String(row.Name))
            continue;
        // A port failure comes back from the core as a result; each
        // command gives its outcome, and the run its exit status.
        return (this->*row.Handler)(args);
    }
    return Usage(QStringLiteral("unknown command \"%1\"").arg(command));
}

CliOutcome CliRun::Send(const QStringList& args)
{
    if (args.size() != 1)
        return Usage("send takes one argument: the request bytes in hexadecimal");
    QByteArray request;
    const RequestTextError error = ParseRequestHex(args[0], request);
    if (error != RequestTextError::None)
        return Usage(LangString(RequestTextErrorMessage(error)));
    if (request.size() < 2)
        return Usage("the request needs at least two bytes");
    SetRequestCheckByte(request);
    if (auto failed = OpenPort())
        return *failed;
    m_session.Engine().LogHeader(43);
    const ExchangeResult result = m_session.Engine().Exchange(request, true);
    if (result != Results::Ok)
        return Fail(result);
    return {};
}

CliOutcome CliRun::ReadParam(const QStringList& args)
{
    bool ok = false;
    const int code = args.value(0).toInt(&ok);
    if (args.size() != 1 || !ok || code < 0 || code > 999999)
        return Usage("read-param takes a parameter code");
    // The write password is never read back: the controller would take the
    // request as a password to check.
    if (code == 500)
        return Usage(LangString(159));
    int address = 0;
    if (const QString problem = CliParamAddress(m_parser, code, m_address, address); !problem.isEmpty())
        return Usage(problem);
    if (auto failed = OpenPort())
        return *failed;
    QString value;
    const ExchangeResult result = m_session.Commands().ReadParam(address, code, value, !m_parser.isSet(Opt("raw")),
                                                                 m_parser.isSet(Opt("direct")));
    if (result != Results::Ok)
        return Fail(result);
    PrintLine(value);
    return {};
}

CliOutcome CliRun::WriteParam(const QStringList& args)
{
    bool ok = false;
    const int code = args.value(0).toInt(&ok);
    if (args.size() != 2 || !ok || code < 0 || code > 999999)
        return Usage("write-param takes a parameter code and a value");
    const bool raw = m_parser.isSet(Opt("raw"));
    const bool direct = m_parser.isSet(Opt("direct"));
    QString wire;
    if (QString error; !WireValue(code, args[1], raw, wire, error))
        return Usage(error);
    int address = 0;
    if (const QString problem = CliParamAddress(m_parser, code, m_address, address); !problem.isEmpty())
        return Usage(problem);
    if (auto failed = OpenPort())
        return *failed;
    Port& port = m_session.CurrentPort();
    const int rateBefore = port.Settings().BaudRate;
    ExchangeResult result = m_session.Commands().WriteParam(address, code, wire, QString(), direct, false);
    // A new line rate (code 42) is followed as every write of it is: the
    // port takes it, or the run says why it cannot (a raw device server's
    // line is set at the server), as nothing more would be heard.
    const QString rateRefused = FollowWrittenRate(port, ParamAddress(direct, code, address, address), code, wire, result);
    // A new write password typed as on the parameters page is settled as
    // the page settles it: one the controller cannot keep is taken back.
    // As on the wire (--raw, --direct) it is written as it is.
    if (result == Results::Ok && code == 500 && !raw && !direct)
        result = SettleNewWritePassword(m_session.Commands(), address, m_session.Commands().WritePassword(), wire);
    if (result != Results::Ok) {
        CliOutcome failed = Fail(result, m_session.Commands().ResultText(result, wire));
        if (!rateRefused.isEmpty())
            failed.Messages.prepend(rateRefused);
        return failed;
    }
    if (!rateRefused.isEmpty())
        return Fail(Results::PortFailed, rateRefused);
    PrintLine(ErrorText(Results::Ok));
    if (port.Settings().BaudRate != rateBefore)
        PrintLine(FormatMessage(OwnMessage(658), QString::number(port.Settings().BaudRate)));
    return {};
}

CliOutcome CliRun::Info(const QStringList& args)
{
    bool ok = false;
    const int code = args.value(0).toInt(&ok);
    if (args.size() != 1 || !ok)
        return Usage("info takes a parameter code");
    if (auto failed = OpenPort())
        return *failed;
    QString info;
    const ExchangeResult result = m_session.Commands().ReadParamInfo(code, info);
    if (result != Results::Ok)
        return Fail(result);
    // The block may hold control bytes: shown in hexadecimal as well.
    QString shown;
    for (const QChar c : info)
        shown += c.unicode() >= 32 ? c : QLatin1Char('.');
    PrintLine(shown + QStringLiteral("  (") + HexDump(info.toLatin1()) + QLatin1Char(')'));
    return {};
}

CliOutcome CliRun::Totalizer(const QStringList& args)
{
    bool ok = false;
    const int address = Address(args, 0, ok);
    if (args.size() != 1 || !ok)
        return Usage("totalizer takes a hose address");
    if (auto failed = OpenPort())
        return *failed;
    QString text;
    std::uint8_t status = 0;
    const ExchangeResult result = m_session.Commands().ReadTotalizer(address, true, text, status);
    if (result != Results::Ok && result != Results::TotalizerInvalid)
        return Fail(result);
    PrintLine(text + QStringLiteral("\t") + StatusText(status));
    if (result != Results::Ok)
        return Fail(result);
    return {};
}

CliOutcome CliRun::Light(const QStringList& args)
{
    bool ok = false;
    const int address = Address(args, 0, ok);
    const QString group = args.value(1);
    const QString state = args.value(2);
    if (args.size() != 3 || !ok || group.size() != 1
        || (state != QLatin1String("on") && state != QLatin1String("off")))
        return Usage("light takes an address, a group character (0 backlight, 5 lighting) and on or off");
    if (auto failed = OpenPort())
        return *failed;
    // The command is followed until the dispenser reports it finished;
    // Ctrl+C interrupts it there, as the dialog's interrupt button does.
    const ExchangeResult result = RunCliJob(*this, [&](JobContext& context) {
        return RunLightCommand(context, address, group[0].toLatin1(), state == QLatin1String("on")).Result;
    });
    // The port lost while the command was followed (failed, or closed as
    // its device went): 74 with what the port said.
    if (Results::LinkLost(result))
        return Fail(Results::PortFailed, m_session.Commands().ResultText(result));
    // As in the dispenser commands dialog: a command that had completed by
    // the time it was interrupted (202) is a success too.
    if (result != Results::Ok && result != Results::CommandStateOf(2))
        return Fail(result);
    PrintLine(LangString(192));
    return {};
}

CliOutcome CliRun::CommandStatus(const QStringList& args)
{
    bool ok = false;
    const int address = Address(args, 0, ok);
    if (args.size() != 1 || !ok)
        return Usage("command-status takes an address");
    if (auto failed = OpenPort())
        return *failed;
    int state = 0;
    const ExchangeResult result = m_session.Commands().RequestCommandStatus(address, state);
    if (result != Results::Ok)
        return Fail(result);
    PrintLine(QString::number(state) + QStringLiteral("\t") + ErrorText(Results::CommandStateOf(state)));
    return {};
}

CliOutcome CliRun::InterfaceMode(const QStringList& args)
{
    if (!args.isEmpty())
        return Usage("interface-mode takes no arguments");
    if (auto failed = OpenPort())
        return *failed;
    const ExchangeResult result = m_session.Commands().SendInterfaceModeCommand();
    if (result != Results::Ok)
        return Fail(result);
    PrintLine(LangString(44));
    return {};
}
