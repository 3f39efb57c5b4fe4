#pragma once
// Serves a line over raw TCP: one connection at a time gets the bytes of a
// serial device (the virtual controller's pseudo-terminal) and sends its own
// to it, as a device server in raw mode does. A new connection takes the line
// from the one before. With nobody connected, what the line sends is dropped.
#include <QString>

#include <atomic>
#include <thread>

class TcpListener
{
public:
    explicit TcpListener(QString devicePath);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Listens on "HOST:PORT" (port 0: one the system picks) and starts
    // serving; false with the reason in *error on failure.
    bool Start(const QString& hostPort, QString* error = nullptr);
    void Stop();
    // The address listened on, "HOST:PORT" with the port really taken.
    QString Address() const { return m_address; }
    // Drops the connection served now, as a server that goes away does.
    void DropConnection();

private:
    void Serve();

    QString m_devicePath;
    QString m_address;
    int m_listen = -1;
    int m_line = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_drop {false};
    std::thread m_thread;
};
