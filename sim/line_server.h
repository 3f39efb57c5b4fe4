#pragma once
// Serves the virtual controller on one end of a byte line, in a thread of
// its own: gathers the request frames that come in, sends each answer at
// the moments the line's timing gives its bytes, and the bytes the
// controller sends of its own accord. What the line is (a pseudo-terminal,
// a TCP connection) is the LineEnd's.
#include "sim/line_timing.h"
#include "sim/virtual_controller.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The server's end of a line, as the system gives it.
class LineEnd
{
public:
    virtual ~LineEnd() = default;
    // What has arrived, without waiting: the count, 0 or less for nothing.
    virtual qint64 Read(char* buffer, qint64 size) = 0;
    // What the line takes now: the count, 0 or less when it takes nothing
    // (nobody reads: the line drops the bytes).
    virtual qint64 Write(const char* bytes, qint64 count) = 0;
    // Waits at most timeoutMs for bytes to arrive or for Wake(): true when
    // there may be bytes to read.
    virtual bool Wait(int timeoutMs) = 0;
    // Ends a Wait() early, from any thread.
    virtual void Wake() = 0;
};

class LineServer
{
public:
    explicit LineServer(VirtualController& controller, LineOptions line = {});
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // Starts serving on `end`, which stays the caller's and must outlive
    // the serving (until Stop()).
    void Start(LineEnd& end);
    void Stop();

    // Bytes the controller sends of its own accord, after delayMs.
    void SendUnsolicited(const QByteArray& bytes, int delayMs = 0);

private:
    void Serve();
    void TakeIncoming(std::vector<TimedByte>& outgoing);
    void Enqueue(std::vector<TimedByte>& outgoing, const std::vector<TimedByte>& bytes);

    VirtualController& m_controller;
    LineOptions m_line;
    LineEnd* m_end = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;
    std::vector<TimedByte> m_pendingUnsolicited;

    QByteArray m_request;
    std::chrono::steady_clock::time_point m_requestStart;
};
