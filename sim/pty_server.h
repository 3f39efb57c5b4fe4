#pragma once
// Serves the virtual controller on a pseudo-terminal: the tool opens the
// device path like any serial port and talks to the controller through it.
#include "sim/line_timing.h"
#include "sim/virtual_controller.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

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
    void Serve();
    void TakeIncoming(std::vector<TimedByte>& outgoing);
    void Enqueue(std::vector<TimedByte>& outgoing, const std::vector<TimedByte>& bytes);

    VirtualController& m_controller;
    LineOptions m_line;
    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees a hang-up between the tool's opens
    int m_wake[2] = {-1, -1};
    QString m_devicePath;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;
    std::vector<TimedByte> m_pendingUnsolicited;

    QByteArray m_request;
    std::chrono::steady_clock::time_point m_requestStart;
};
