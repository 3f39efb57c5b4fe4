#pragma once
// A line that is a TCP connection: the virtual controller served straight on
// raw TCP, where no serial device stands between (Windows has no
// pseudo-terminal). One connection at a time has the line; a new connection
// takes it from the one before, as with a device server in raw mode. With
// nobody connected, what the controller sends is dropped.
#include "link/socket_io.h"
#include "sim/line_server.h"

#include <QString>

#include <atomic>

class TcpLineEnd : public LineEnd
{
public:
    TcpLineEnd() = default;
    ~TcpLineEnd() override;
    TcpLineEnd(const TcpLineEnd&) = delete;
    TcpLineEnd& operator=(const TcpLineEnd&) = delete;

    // Listens on "HOST:PORT" (port 0: one the system picks); false with the
    // reason in *error on failure.
    bool Listen(const QString& hostPort, QString* error = nullptr);
    // The address listened on, "HOST:PORT" with the port really taken.
    QString Address() const { return m_address; }

    qint64 Read(char* buffer, qint64 size) override;
    qint64 Write(const char* bytes, qint64 count) override;
    bool Wait(int timeoutMs) override;
    void Wake() override;

private:
    void DropClient();
    void CloseAll();

    QString m_address;
    SocketHandle m_listen = NoSocket;
    SocketHandle m_client = NoSocket; // touched by the serving thread only
    SocketHandle m_wake[2] = {NoSocket, NoSocket};
};
