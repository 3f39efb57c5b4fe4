#pragma once
// The Telnet stream of a device server that speaks the com port control
// option (RFC 2217): data bytes with IAC (0xFF) doubled, option negotiation
// (WILL, WONT, DO, DONT) and subnegotiations (IAC SB option ... IAC SE).
// The decoder keeps its state between feeds, so a command split across
// network reads is taken whole.
#include <QByteArray>

#include <cstdint>
#include <vector>

namespace Telnet {
enum : std::uint8_t {
    Se = 240, Nop = 241, Sb = 250, Will = 251, Wont = 252, Do = 253, Dont = 254, Iac = 255,
};
// Options.
enum : std::uint8_t { Binary = 0, SuppressGoAhead = 3, ComPort = 44 };
// Commands of the com port option as the client sends them; the server
// answers each with the command plus ServerOffset.
enum : std::uint8_t {
    SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4, SetControl = 5,
    SetLineStateMask = 10, SetModemStateMask = 11, PurgeData = 12,
};
inline constexpr std::uint8_t ServerOffset = 100;
// SET-CONTROL values.
enum : std::uint8_t {
    OutboundNoFlow = 1, OutboundXonXoff = 2, OutboundHardware = 3,
    DtrOn = 8, DtrOff = 9, RtsOn = 11, RtsOff = 12,
    InboundNoFlow = 14, InboundXonXoff = 15, InboundHardware = 16,
};
// PURGE-DATA values.
enum : std::uint8_t { PurgeReceive = 1, PurgeTransmit = 2, PurgeBoth = 3 };
} // namespace Telnet

// Something the peer said besides data.
struct TelnetEvent
{
    enum class Kind { Will, Wont, Do, Dont, Subnegotiation };
    Kind What = Kind::Will;
    std::uint8_t Option = 0;
    // A subnegotiation's bytes after the option, IAC undoubled.
    QByteArray Payload;

    friend bool operator==(const TelnetEvent&, const TelnetEvent&) = default;
};

class TelnetDecoder
{
public:
    // A subnegotiation longer than this is no com port message: the rest of
    // it is dropped, the stream goes on.
    static constexpr int MaxPayload = 64;

    // Takes received bytes: data bytes are appended to data, commands are
    // kept for TakeEvents.
    void Feed(const char* bytes, qsizetype count, QByteArray& data);
    void Feed(const QByteArray& bytes, QByteArray& data) { Feed(bytes.constData(), bytes.size(), data); }
    // The commands decoded since the last call, in order.
    std::vector<TelnetEvent> TakeEvents();
    bool HasEvents() const { return !m_events.empty(); }
    // Forgets a command in the middle (a new connection).
    void Reset();

private:
    enum class State { Data, Iac, Verb, SbOption, SbData, SbIac };
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    TelnetEvent m_sub;
    bool m_subTooLong = false;
    std::vector<TelnetEvent> m_events;
};

// Data as it goes to the server: every IAC doubled.
QByteArray TelnetEscape(const QByteArray& data);
// IAC verb option.
QByteArray TelnetCommand(std::uint8_t verb, std::uint8_t option);
// IAC SB option payload IAC SE, IAC in the payload doubled.
QByteArray TelnetSubnegotiation(std::uint8_t option, const QByteArray& payload);
// A com port option command with its value: one byte, or four (big endian)
// for the rate.
QByteArray ComPortCommand(std::uint8_t command, std::uint8_t value);
QByteArray ComPortBaudRate(std::uint32_t rate);
