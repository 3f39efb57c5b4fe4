#pragma once
// Serves the virtual controller on a pseudo-terminal: the tool opens the
// device path like any serial port and talks to the controller through it.
#include "sim/line_server.h"

#include <QString>

#include <memory>

class PtyServer
{
public:
    explicit PtyServer(VirtualController& controller, LineOptions line = {});
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal and starts serving; false on failure.
    bool Start();
    void Stop();
    // The device path the tool opens ("/dev/pts/N").
    QString DevicePath() const { return m_devicePath; }

    // Bytes the controller sends of its own accord, after delayMs.
    void SendUnsolicited(const QByteArray& bytes, int delayMs = 0);

private:
    class PtyEnd;

    LineServer m_server;
    std::unique_ptr<PtyEnd> m_end;
    QString m_devicePath;
};
