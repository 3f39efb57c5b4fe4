#include "link/com_port_control.h"

namespace {
std::uint8_t ParityCode(Parity parity)
{
    switch (parity) {
    case Parity::Odd: return 2;
    case Parity::Even: return 3;
    case Parity::Mark: return 4;
    case Parity::Space: return 5;
    case Parity::None: break;
    }
    return 1;
}

std::uint8_t StopSizeCode(StopBits stopBits)
{
    switch (stopBits) {
    case StopBits::Two: return 2;
    case StopBits::OneAndHalf: return 3;
    case StopBits::One: break;
    }
    return 1;
}

std::uint8_t OutboundFlowCode(const PortSettings& s)
{
    if (s.Rts == RtsControl::Handshake || s.OutCtsFlow)
        return Telnet::OutboundHardware;
    if (s.XonXoffIn || s.XonXoffOut)
        return Telnet::OutboundXonXoff;
    return Telnet::OutboundNoFlow;
}
} // namespace

void ComPortControl::Reset()
{
    m_decoder.Reset();
    m_sentWill.fill(false);
    m_sentDo.fill(false);
    m_accepted = false;
    m_refused = false;
    m_purgeAnswered = true;
    m_awaited.clear();
}

QByteArray ComPortControl::Offer()
{
    QByteArray offer;
    for (const std::uint8_t option : {Telnet::Binary, Telnet::SuppressGoAhead}) {
        offer += TelnetCommand(Telnet::Will, option) + TelnetCommand(Telnet::Do, option);
        m_sentWill[option] = m_sentDo[option] = true;
    }
    offer += TelnetCommand(Telnet::Will, Telnet::ComPort);
    m_sentWill[Telnet::ComPort] = true;
    return offer;
}

QByteArray ComPortControl::Replies()
{
    QByteArray replies;
    for (const TelnetEvent& event : m_decoder.TakeEvents()) {
        const std::uint8_t option = event.Option;
        const bool wanted = option == Telnet::Binary || option == Telnet::SuppressGoAhead || option == Telnet::ComPort;
        switch (event.What) {
        case TelnetEvent::Kind::Do:
            if (!wanted) {
                replies += TelnetCommand(Telnet::Wont, option);
            } else {
                if (!m_sentWill[option])
                    replies += TelnetCommand(Telnet::Will, option);
                m_sentWill[option] = true;
                if (option == Telnet::ComPort)
                    m_accepted = true;
            }
            break;
        case TelnetEvent::Kind::Dont:
            if (option == Telnet::ComPort && !m_accepted)
                m_refused = true;
            break;
        case TelnetEvent::Kind::Will:
            // The server's side of binary and no go-ahead is welcome; the
            // com port option is the client's to offer.
            if (wanted && option != Telnet::ComPort) {
                if (!m_sentDo[option])
                    replies += TelnetCommand(Telnet::Do, option);
                m_sentDo[option] = true;
            } else {
                replies += TelnetCommand(Telnet::Dont, option);
            }
            break;
        case TelnetEvent::Kind::Wont:
            break;
        case TelnetEvent::Kind::Subnegotiation:
            // The server's answer to a command is the command plus 100;
            // line and modem state notices are not asked for and pass.
            if (option == Telnet::ComPort && !event.Payload.isEmpty()) {
                const auto code = std::uint8_t(event.Payload.at(0));
                const QByteArray value = event.Payload.mid(1);
                // Answers for the modem lines share the code of the flow
                // control's and may come late: they are no answer to it.
                const bool modemLine = code == Telnet::ServerOffset + Telnet::SetControl && value.size() == 1
                                       && std::uint8_t(value[0]) > Telnet::OutboundHardware;
                if (code > Telnet::ServerOffset && !modemLine && !m_answers[code - Telnet::ServerOffset])
                    m_answers[code - Telnet::ServerOffset] = value;
            }
            break;
        }
    }
    return replies;
}

void ComPortControl::Await(const QList<std::uint8_t>& commands)
{
    m_awaited = commands;
    for (const std::uint8_t code : commands)
        m_answers[code].reset();
}

QByteArray ComPortControl::LineCommands(const PortSettings& s)
{
    QByteArray commands = ComPortBaudRate(std::uint32_t(s.BaudRate));
    commands += ComPortCommand(Telnet::SetDataSize, std::uint8_t(s.DataBits));
    commands += ComPortCommand(Telnet::SetParity, ParityCode(s.Parity));
    commands += ComPortCommand(Telnet::SetStopSize, StopSizeCode(s.StopBits));
    commands += ComPortCommand(Telnet::SetControl, OutboundFlowCode(s));
    // The modem lines: a device server without them never answers, which
    // must not stop the port. RTS switched around each request (RS-485
    // direction) is the device server's own business: it is left alone.
    commands += ComPortCommand(Telnet::SetControl, s.Dtr == DtrControl::Disable ? Telnet::DtrOff : Telnet::DtrOn);
    if (s.Rts != RtsControl::Toggle)
        commands += ComPortCommand(Telnet::SetControl, s.Rts == RtsControl::Disable ? Telnet::RtsOff : Telnet::RtsOn);
    // The answers to SET-CONTROL share one code: the first one to come is
    // the flow control's (a server answers in order, and one without modem
    // lines answers only that one).
    Await({Telnet::SetBaudRate, Telnet::SetDataSize, Telnet::SetParity, Telnet::SetStopSize, Telnet::SetControl});
    return commands;
}

QByteArray ComPortControl::PurgeCommand()
{
    // A server that did not answer a purge is not asked again on this
    // connection: the wait would come back after every fault, and the local
    // discard is all there is.
    if (!m_purgeAnswered)
        return {};
    Await({Telnet::PurgeData});
    return ComPortCommand(Telnet::PurgeData, Telnet::PurgeBoth);
}

QList<std::uint8_t> ComPortControl::Unanswered() const
{
    QList<std::uint8_t> missing;
    for (const std::uint8_t code : m_awaited)
        if (!m_answers[code])
            missing << code;
    return missing;
}

QList<std::uint8_t> ComPortControl::WaitOver()
{
    const QList<std::uint8_t> missing = Unanswered();
    if (missing.contains(Telnet::PurgeData))
        m_purgeAnswered = false;
    m_awaited.clear();
    return missing;
}

QStringList ComPortControl::RefusedSettings(const PortSettings& s) const
{
    // The server answers with the value it took.
    QStringList refused;
    if (const auto& rate = m_answers[Telnet::SetBaudRate]; rate && rate->size() == 4) {
        const QByteArray& r = *rate;
        const std::uint32_t taken = (std::uint32_t(std::uint8_t(r[0])) << 24) | (std::uint32_t(std::uint8_t(r[1])) << 16)
                                    | (std::uint32_t(std::uint8_t(r[2])) << 8) | std::uint8_t(r[3]);
        if (taken != std::uint32_t(s.BaudRate))
            refused << SettingName(Telnet::SetBaudRate, s);
    }
    const auto check = [&](std::uint8_t code, std::uint8_t wanted) {
        const std::optional<QByteArray>& value = m_answers[code];
        if (value && value->size() == 1 && std::uint8_t(value->at(0)) != wanted)
            refused << SettingName(code, s);
    };
    check(Telnet::SetDataSize, std::uint8_t(s.DataBits));
    check(Telnet::SetParity, ParityCode(s.Parity));
    check(Telnet::SetStopSize, StopSizeCode(s.StopBits));
    check(Telnet::SetControl, OutboundFlowCode(s));
    return refused;
}

QString ComPortControl::SettingName(std::uint8_t command, const PortSettings& s)
{
    switch (command) {
    case Telnet::SetBaudRate: return QStringLiteral("%1 baud").arg(s.BaudRate);
    case Telnet::SetDataSize: return QStringLiteral("%1 data bits").arg(s.DataBits);
    case Telnet::SetParity: {
        static const char* const names[] = {"None", "Odd", "Even", "Mark", "Space"};
        return QLatin1String(names[int(s.Parity)]) + QStringLiteral(" parity");
    }
    case Telnet::SetStopSize:
        return s.StopBits == StopBits::Two ? QStringLiteral("2 stop bits")
               : s.StopBits == StopBits::OneAndHalf ? QStringLiteral("1.5 stop bits") : QStringLiteral("1 stop bit");
    case Telnet::SetControl: return QStringLiteral("flow control");
    default: break;
    }
    return QStringLiteral("com port option");
}

QStringList ComPortControl::SettingNames(const QList<std::uint8_t>& commands, const PortSettings& s)
{
    QStringList names;
    for (const std::uint8_t code : commands)
        names << SettingName(code, s);
    return names;
}
