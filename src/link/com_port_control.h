#pragma once
// The com port control of a device server's line over Telnet (RFC 2217), on
// bytes alone: what to offer on a new connection, what to answer to the
// server's negotiation, the commands that set the line and purge it, and
// what the server's answers say. The network port carries the bytes both
// ways and keeps the time; this side never waits and owns no socket.
#include "link/port_settings.h"
#include "link/telnet_codec.h"

#include <QList>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

class ComPortControl
{
public:
    // Forgets everything of the last connection.
    void Reset();

    // Binary both ways, so that no byte of the protocol is taken for a line
    // end or a command; no go-ahead; and the com port option.
    QByteArray Offer();
    // The server has agreed to the com port option, or refused it before
    // agreeing.
    bool OptionAccepted() const { return m_accepted; }
    bool OptionRefused() const { return m_refused; }

    // Takes bytes from the server: data bytes are appended to data, what the
    // server says besides waits for Replies.
    void Feed(const char* bytes, qsizetype count, QByteArray& data) { m_decoder.Feed(bytes, count, data); }
    void Feed(const QByteArray& bytes, QByteArray& data) { Feed(bytes.constData(), bytes.size(), data); }
    // Goes through what the server has said since the last call: its
    // negotiation and its answers to the commands. Returns what is to be
    // sent back to it (nothing, mostly).
    QByteArray Replies();

    // The commands that set the server's line to the settings, the modem
    // lines included; from now on their answers are awaited. The rate must
    // be above zero.
    QByteArray LineCommands(const PortSettings& s);
    // The command that empties both of the server's buffers, its answer
    // awaited from now on; nothing once the server has let a purge go
    // unanswered on this connection.
    QByteArray PurgeCommand();
    // The awaited commands the server has not answered yet, in the order
    // they were sent.
    QList<std::uint8_t> Unanswered() const;
    // The wait is over: returns the commands still unanswered, and nothing
    // is awaited any longer.
    QList<std::uint8_t> WaitOver();
    // The settings the server answered with another value than the one
    // asked for, by name.
    QStringList RefusedSettings(const PortSettings& s) const;

    // What a refused or unconfirmed setting is called in the port's error.
    static QString SettingName(std::uint8_t command, const PortSettings& s);
    static QStringList SettingNames(const QList<std::uint8_t>& commands, const PortSettings& s);

private:
    void Await(const QList<std::uint8_t>& commands);

    TelnetDecoder m_decoder;
    // Options this end has offered (WILL) or asked for (DO).
    std::array<bool, 256> m_sentWill {};
    std::array<bool, 256> m_sentDo {};
    bool m_accepted = false;
    bool m_refused = false;
    bool m_purgeAnswered = true;
    QList<std::uint8_t> m_awaited;
    // The server's first answer to each com port command since the command
    // was last sent, by command code: the value it gave.
    std::array<std::optional<QByteArray>, 256> m_answers {};
};
