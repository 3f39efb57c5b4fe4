/*
 * Decodes a device server's Telnet byte stream with a state machine that keeps its state between
 * Feed calls, and builds the bytes sent back to it. Feed appends plain data to the caller's buffer
 * and queues WILL, WONT, DO, DONT and finished subnegotiations in m_events, which TakeEvents hands
 * over; Reset drops a half-read command and the pending events. The encoders double each IAC of
 * data and subnegotiation payloads so the server reads it as data.
 */
#include "link/telnet_codec.h"

void TelnetDecoder::Feed(const char* bytes, qsizetype count, QByteArray& data)
{
    for (qsizetype i = 0; i < count; ++i) {
        const auto b = std::uint8_t(bytes[i]);
        switch (m_state) {
        case State::Data:
            if (b == Telnet::Iac)
                m_state = State::Iac;
            else
                data += char(b);
            break;
        case State::Iac:
            m_state = State::Data;
            if (b == Telnet::Iac) {
                data += char(b); // a doubled IAC is one data byte
            } else if (b >= Telnet::Will && b <= Telnet::Dont) {
                m_verb = b;
                m_state = State::Verb;
            } else if (b == Telnet::Sb) {
                m_state = State::SbOption;
            }
            // Any other command (NOP, go ahead, a stray SE) carries nothing.
            break;
        case State::Verb: {
            static constexpr TelnetEvent::Kind kinds[] = {TelnetEvent::Kind::Will, TelnetEvent::Kind::Wont,
                                                          TelnetEvent::Kind::Do, TelnetEvent::Kind::Dont};
            // m_verb is one of WILL to DONT (251 to 254), so m_verb - Will indexes kinds: DO gives
            // 253 - 251 = 2, Kind::Do; the current byte is the option.
            m_events.push_back({kinds[m_verb - Telnet::Will], b, {}});
            m_state = State::Data;
            break;
        }
        case State::SbOption:
            // The byte after SB names the option; the payload starts empty and the overflow flag
            // is cleared.
            m_sub = {TelnetEvent::Kind::Subnegotiation, b, {}};
            m_subTooLong = false;
            m_state = State::SbData;
            break;
        case State::SbData:
            if (b == Telnet::Iac) {
                m_state = State::SbIac;
            } else if (m_sub.Payload.size() < MaxPayload) {
                m_sub.Payload += char(b);
            } else {
                // Past MaxPayload (64) bytes the rest is dropped and the flag set, so at SE the
                // whole subnegotiation is discarded.
                m_subTooLong = true;
            }
            break;
        case State::SbIac:
            if (b == Telnet::Iac) {
                if (m_sub.Payload.size() < MaxPayload)
                    m_sub.Payload += char(b);
                else
                    m_subTooLong = true;
                m_state = State::SbData;
            } else if (b == Telnet::Se) {
                if (!m_subTooLong)
                    m_events.push_back(m_sub);
                m_sub = {};
                m_state = State::Data;
            } else {
                // IAC and anything but SE ends a subnegotiation that was
                // never closed: the command is taken as a new one.
                m_sub = {};
                m_state = State::Iac;
                // Stepping i back feeds the same byte to the Iac state: IAC SB 44 1 IAC WILL 3
                // yields a WILL 3 event and drops the open subnegotiation.
                --i;
            }
            break;
        }
    }
}

std::vector<TelnetEvent> TelnetDecoder::TakeEvents()
{
    std::vector<TelnetEvent> events;
    // The swap empties m_events, so each event is handed over once.
    events.swap(m_events);
    return events;
}

void TelnetDecoder::Reset()
{
    m_state = State::Data;
    m_sub = {};
    m_subTooLong = false;
    m_events.clear();
}

QByteArray TelnetEscape(const QByteArray& data)
{
    if (!data.contains(char(Telnet::Iac)))
        return data;
    QByteArray escaped;
    escaped.reserve(data.size() + 8);
    for (const char c : data) {
        escaped += c;
        if (std::uint8_t(c) == Telnet::Iac)
            escaped += c;
    }
    return escaped;
}

QByteArray TelnetCommand(std::uint8_t verb, std::uint8_t option)
{
    const char bytes[] = {char(Telnet::Iac), char(verb), char(option)};
    return QByteArray(bytes, 3);
}

QByteArray TelnetSubnegotiation(std::uint8_t option, const QByteArray& payload)
{
    QByteArray bytes;
    bytes += char(Telnet::Iac);
    bytes += char(Telnet::Sb);
    bytes += char(option);
    bytes += TelnetEscape(payload);
    bytes += char(Telnet::Iac);
    bytes += char(Telnet::Se);
    return bytes;
}

QByteArray ComPortCommand(std::uint8_t command, std::uint8_t value)
{
    const char payload[] = {char(command), char(value)};
    return TelnetSubnegotiation(Telnet::ComPort, QByteArray(payload, 2));
}

QByteArray ComPortBaudRate(std::uint32_t rate)
{
    // The rate goes big endian after the command: 9600 = 0x2580 gives the payload 01 00 00 25 80.
    const char payload[] = {char(Telnet::SetBaudRate), char(rate >> 24), char(rate >> 16), char(rate >> 8), char(rate)};
    return TelnetSubnegotiation(Telnet::ComPort, QByteArray(payload, 5));
}
