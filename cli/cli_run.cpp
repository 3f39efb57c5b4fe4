#include "cli/cli_run.h"

#include "base/lang_table.h"
#include "link/port_error.h"
#include "link/terminal_request.h"
#include "params/param_catalogue.h"
#include "params/param_values.h"
#include "sim/port_factory.h"

#include <QSettings>

#include <termios.h>
#include <unistd.h>

namespace {
QString Opt(const char* name)
{
    return QString::fromLatin1(name);
}

void PrintLine(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
}

// The write password typed on the terminal, not shown while typed.
QString AskPasswordOnTerminal()
{
    std::fputs(qPrintable(LangString(46) + QStringLiteral(": ")), stderr);
    std::fflush(stderr);
    termios saved {};
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, stdin) != nullptr;
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    return got ? QString::fromLocal8Bit(line).trimmed() : QString();
}

// A value as the user types it turned into the raw text for the wire: the
// catalogue decides the format; an unknown code goes out as typed.
bool WireValue(int code, const QString& typed, QString& wire, QString& error)
{
    const int index = FindParam(code);
    if (index < 0) {
        wire = typed;
        return true;
    }
    const TParam& param = ParDefs()[index];
    if (param.Format == FormatOptions || param.Format == FormatDigitPair) {
        const std::optional<QString> text = ParamWireText(code, typed, WireSource::Editor);
        if (!text) {
            error = LangString(67);
            return false;
        }
        wire = *text;
        return true;
    }
    const ParamInputCheck check = CheckParamInput(code, typed);
    if (!check.Accepted()) {
        error = LangString(check.Message);
        return false;
    }
    wire = check.WireText;
    return true;
}
} // namespace

void AddCliOptions(QCommandLineParser& parser)
{
    parser.addOptions({
        {Opt("port"), Opt("Serial port name or device path; DEMO for the virtual controller."), Opt("NAME")},
        {Opt("baud"), Opt("Baud rate."), Opt("N")},
        {Opt("echo"), Opt("The line echoes each request (two-wire line).")},
        {Opt("log"), Opt("Write the exchange log to FILE (Windows-1251)."), Opt("FILE")},
        {Opt("v"), Opt("Write the exchange log to standard error.")},
        {Opt("addr"), Opt("Network address (0: the controller)."), Opt("A"), Opt("0")},
        {Opt("direct"), Opt("Send to the address given, whatever the parameter's level.")},
        {Opt("raw"), Opt("Values as on the wire (six characters), not as displayed.")},
        {Opt("password"), Opt("Write password (else NM40_PASSWORD, else asked)."), Opt("P")},
        {Opt("skip-unchanged"), Opt("write-config: send only what differs from the controller.")},
        {Opt("data-dir"), Opt("Folder of the templates (default: the program's folder)."), Opt("DIR")},
    });
}

CliRun::CliRun(const QCommandLineParser& parser)
    : m_parser(parser)
    , m_session(&PortForName)
{
    QSettings store;
    m_session.LoadSettings(store);
    PortSettings settings = m_session.CurrentPort().Settings();
    if (parser.isSet(Opt("port")))
        settings.Port = parser.value(Opt("port"));
    if (const int baud = parser.value(Opt("baud")).toInt(); baud > 0)
        settings.BaudRate = baud;
    m_session.SetPortSettings(settings);
    if (parser.isSet(Opt("echo")))
        m_session.Engine().EchoEnabled = true;
    m_session.Commands().SetPasswordPrompt([this] { m_session.Commands().EnterWritePassword(AskPasswordOnTerminal()); });
}

CliRun::~CliRun()
{
    if (m_logFile)
        std::fclose(m_logFile);
}

int CliRun::Usage(const char* text)
{
    std::fprintf(stderr, "nm40-cli: %s\n", text);
    return 2;
}

int CliRun::Fail(int result)
{
    std::fprintf(stderr, "nm40-cli: %s\n", qPrintable(ErrorText(result)));
    return result;
}

bool CliRun::OpenPort()
{
    try {
        m_session.CurrentPort().Open();
        return true;
    } catch (const PortError& error) {
        std::fprintf(stderr, "nm40-cli: %s: %s\n", qPrintable(m_session.CurrentPort().Settings().Port),
                     qPrintable(error.Text()));
        return false;
    }
}

int CliRun::Address(const QStringList& args, int index, bool& ok) const
{
    const int address = args.value(index).toInt(&ok);
    ok = ok && address >= 0 && address <= 255;
    return address;
}

int CliRun::Run(const QString& command, const QStringList& args)
{
    // The free request shows its exchange on standard output; every other
    // command prints its result there and logs only when asked.
    const bool logToStdout = command == QLatin1String("send") && !m_parser.isSet(Opt("log"));
    if (m_parser.isSet(Opt("log"))) {
        m_logFile = std::fopen(qPrintable(m_parser.value(Opt("log"))), "ab");
        if (!m_logFile)
            return Usage("cannot open the log file");
        m_log = std::make_unique<StreamLogSink>(m_logFile, StreamLogSink::Encoding::Cp1251);
    } else if (logToStdout || m_parser.isSet(Opt("v"))) {
        m_log = std::make_unique<StreamLogSink>(logToStdout ? stdout : stderr, StreamLogSink::Encoding::Local8Bit);
    }
    m_session.Engine().SetLogSink(m_log.get());

    QString password = m_parser.value(Opt("password"));
    if (password.isEmpty())
        password = qEnvironmentVariable("NM40_PASSWORD");
    if (!password.isEmpty() && m_session.Commands().EnterWritePassword(password) == PasswordEntry::TooLong) {
        std::fprintf(stderr, "nm40-cli: %s\n", qPrintable(LangString(47)));
        return 2;
    }

    using Handler = int (CliRun::*)(const QStringList&);
    static const QList<QPair<QString, Handler>> commands = {
        {Opt("send"), &CliRun::Send},
        {Opt("read-param"), &CliRun::ReadParam},
        {Opt("write-param"), &CliRun::WriteParam},
        {Opt("info"), &CliRun::Info},
        {Opt("totalizer"), &CliRun::Totalizer},
        {Opt("test-link"), &CliRun::TestLink},
        {Opt("light"), &CliRun::Light},
        {Opt("command-status"), &CliRun::CommandStatus},
        {Opt("interface-mode"), &CliRun::InterfaceMode},
        {Opt("read-config"), &CliRun::ReadConfig},
        {Opt("save-config-template"), &CliRun::SaveConfigTemplateCommand},
        {Opt("write-config"), &CliRun::WriteConfig},
    };
    for (const auto& [name, handler] : commands) {
        if (name != command)
            continue;
        try {
            return (this->*handler)(args);
        } catch (const PortError& error) {
            std::fprintf(stderr, "nm40-cli: %s\n", qPrintable(error.Text()));
            return 1;
        }
    }
    std::fprintf(stderr, "nm40-cli: unknown command \"%s\"\n", qPrintable(command));
    return 2;
}

// "send HEX": the terminal's free request; the check byte is recomputed.
int CliRun::Send(const QStringList& args)
{
    if (args.size() != 1)
        return Usage("send takes one argument: the request bytes in hexadecimal");
    QByteArray request;
    const RequestTextError error = ParseRequestHex(args[0], request);
    if (error != RequestTextError::None) {
        std::fprintf(stderr, "nm40-cli: %s\n", qPrintable(LangString(RequestTextErrorMessage(error))));
        return 2;
    }
    if (request.size() < 2)
        return Usage("the request needs at least two bytes");
    SetRequestCheckByte(request);
    if (!OpenPort())
        return 100;
    m_session.Engine().LogHeader(LangString(43));
    const int result = m_session.Engine().Exchange(request, true);
    return result == 0 ? 0 : Fail(result);
}

int CliRun::ReadParam(const QStringList& args)
{
    bool ok = false;
    const int code = args.value(0).toInt(&ok);
    if (args.size() != 1 || !ok || code < 0 || code > 999999)
        return Usage("read-param takes a parameter code");
    const int address = m_parser.value(Opt("addr")).toInt();
    if (!OpenPort())
        return 100;
    QString value;
    const int result = m_session.Commands().ReadParam(address, code, value, !m_parser.isSet(Opt("raw")),
                                                      m_parser.isSet(Opt("direct")));
    if (result != 0)
        return Fail(result);
    PrintLine(value);
    return 0;
}

int CliRun::WriteParam(const QStringList& args)
{
    bool ok = false;
    const int code = args.value(0).toInt(&ok);
    if (args.size() != 2 || !ok || code < 0 || code > 999999)
        return Usage("write-param takes a parameter code and a value");
    QString wire = args[1];
    if (!m_parser.isSet(Opt("raw"))) {
        QString error;
        if (!WireValue(code, args[1], wire, error)) {
            std::fprintf(stderr, "nm40-cli: %s\n", qPrintable(error));
            return 2;
        }
    }
    if (!OpenPort())
        return 100;
    const int address = m_parser.value(Opt("addr")).toInt();
    const int result = m_session.Commands().WriteParam(address, code, wire, QString(), m_parser.isSet(Opt("direct")), false);
    if (result != 0)
        return Fail(result);
    PrintLine(ErrorText(0));
    return 0;
}

int CliRun::Info(const QStringList& args)
{
    bool ok = false;
    const int code = args.value(0).toInt(&ok);
    if (args.size() != 1 || !ok)
        return Usage("info takes a parameter code");
    if (!OpenPort())
        return 100;
    QString info;
    const int result = m_session.Commands().ReadParamInfo(code, info);
    if (result != 0)
        return Fail(result);
    // The block may hold control bytes: shown in hexadecimal as well.
    QString shown;
    for (const QChar c : info)
        shown += c.unicode() >= 32 ? c : QLatin1Char('.');
    PrintLine(shown + QStringLiteral("  (") + HexDump(info.toLatin1()) + QLatin1Char(')'));
    return 0;
}

int CliRun::Totalizer(const QStringList& args)
{
    bool ok = false;
    const int address = Address(args, 0, ok);
    if (args.size() != 1 || !ok)
        return Usage("totalizer takes a hose address");
    if (!OpenPort())
        return 100;
    QString text;
    std::uint8_t status = 0;
    const int result = m_session.Commands().ReadTotalizer(address, true, text, status);
    if (result != 0 && result != 18)
        return Fail(result);
    PrintLine(text + QStringLiteral("\t") + StatusText(status));
    return result == 0 ? 0 : Fail(result);
}

int CliRun::TestLink(const QStringList& args)
{
    bool ok = false;
    const int address = Address(args, 0, ok);
    if (args.size() != 1 || !ok)
        return Usage("test-link takes an address");
    if (!OpenPort())
        return 100;
    bool link = false, nozzleInPlace = false;
    int digit = 0;
    const int result = m_session.Commands().TestLink(address, link, nozzleInPlace, digit);
    if (result != 0)
        return Fail(result);
    PrintLine(QStringLiteral("link: %1\tnozzle: %2\tstatus: %3")
                  .arg(link ? QStringLiteral("yes") : QStringLiteral("no"),
                       nozzleInPlace ? LangString(222) : LangString(221), StatusText(std::uint8_t(digit))));
    return 0;
}

int CliRun::Light(const QStringList& args)
{
    bool ok = false;
    const int address = Address(args, 0, ok);
    const QString group = args.value(1);
    const QString state = args.value(2);
    if (args.size() != 3 || !ok || group.size() != 1
        || (state != QLatin1String("on") && state != QLatin1String("off")))
        return Usage("light takes an address, a group character (0 backlight, 5 lighting) and on or off");
    if (!OpenPort())
        return 100;
    const int result = m_session.Commands().SendLightCommand(address, group[0].toLatin1(), state == QLatin1String("on"),
                                                             false, {});
    if (result != 0)
        return Fail(result);
    PrintLine(ErrorText(0));
    return 0;
}

int CliRun::CommandStatus(const QStringList& args)
{
    bool ok = false;
    const int address = Address(args, 0, ok);
    if (args.size() != 1 || !ok)
        return Usage("command-status takes an address");
    if (!OpenPort())
        return 100;
    int state = 0;
    const int result = m_session.Commands().RequestCommandStatus(address, state);
    if (result != 0)
        return Fail(result);
    PrintLine(QString::number(state) + QStringLiteral("\t") + ErrorText(200 + state));
    return 0;
}

int CliRun::InterfaceMode(const QStringList& args)
{
    if (!args.isEmpty())
        return Usage("interface-mode takes no arguments");
    if (!OpenPort())
        return 100;
    const int result = m_session.Commands().SendInterfaceModeCommand();
    if (result != 0)
        return Fail(result);
    PrintLine(LangString(44));
    return 0;
}
