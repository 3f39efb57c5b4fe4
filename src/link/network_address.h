#pragma once
// Port names that reach a serial line through a device server on the network:
// "rfc2217://HOST:PORT" (Telnet with the com port control option: the tool
// sets the server's line) and "tcp://HOST:PORT" (raw bytes: the line settings
// are the server's). HOST is a name, an IPv4 address or an IPv6 address in
// brackets ("[::1]").
#include <QString>

#include <optional>

enum class NetworkMode { Rfc2217, RawTcp };

struct NetworkAddress
{
    NetworkMode Mode = NetworkMode::RawTcp;
    QString Host;
    quint16 TcpPort = 0;

    friend bool operator==(const NetworkAddress&, const NetworkAddress&) = default;
};

// Whether the name asks for a network port (starts with "rfc2217://" or
// "tcp://", any case): such a name is never a serial device.
bool IsNetworkPortName(const QString& name);

// The address a network port name stands for. A name that cannot be used
// gives nothing, and *error (when given) says what is wrong with it.
std::optional<NetworkAddress> ParseNetworkAddress(const QString& name, QString* error = nullptr);

// The port name for an address, as ParseNetworkAddress reads it back.
QString NetworkPortName(const NetworkAddress& address);
