#pragma once
// The serial line as the exchange engine sees it. Implementations: SerialPort
// (an operating-system port), NetworkPort (a line behind a device server) and
// DemoPort (the in-process virtual controller); nothing else knows which one
// it talks to.
//
// Every operation runs on the thread that owns the port (the window's, or a
// worker's) and blocks it until done; nothing of an operation needs that
// thread's event loop. Operating-system failures throw PortError.
#include "link/port_settings.h"

#include <QByteArray>
#include <QObject>

class Port : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;

    // Discards everything received and not yet transmitted.
    virtual void Purge() = 0;
    // Writes the bytes within the write time-outs; returns the count written.
    virtual int Write(const QByteArray& bytes) = 0;
    // Reads up to n bytes. Returns as soon as n bytes are in, when the read
    // interval time-out passes after a byte, or at the total time-out
    // (constant + multiplier x n), whichever comes first.
    QByteArray Read(int n) { return ReadWithin(n, m_settings.Timeouts); }
    // The same with other read time-outs for this one read (the write
    // time-outs are not used).
    virtual QByteArray ReadWithin(int n, const PortTimeouts& timeouts) = 0;
    // Bytes waiting in the receive queue.
    virtual int BytesWaiting() const = 0;

    const PortSettings& Settings() const { return m_settings; }
    // Takes new settings; an open port applies them at once. Settings the
    // open port refuses are not kept: the port goes back to the settings it
    // had and the PortError passes on.
    void SetSettings(const PortSettings& settings);
    // The same for a caller in the middle of a job (a port that follows the
    // controller's new line rate): the refusal comes back as the system's
    // reason, empty when the settings were taken.
    QString TrySetSettings(const PortSettings& settings);
    // Open and Close for the faces that tell a refusal rather than pass it
    // on: the system's reason, empty when the port opened or closed.
    QString TryOpen();
    QString TryClose();

    // Whether the line brings back every transmitted byte (echo suppression
    // on): a driver that switches the transmitter itself must then keep
    // receiving while it transmits.
    virtual void SetLineEcho(bool echo) { Q_UNUSED(echo); }

    // Whether the port sets the line itself (rate, data bits, parity, stop
    // bits, flow control). False where the line belongs to another: a raw
    // connection to a device server keeps the server's settings, and a new
    // rate must then be set at the server.
    virtual bool AppliesLineSettings() const { return true; }

    // Whether the far end may hand over bytes faster than the line's rate
    // allows (a controller in the same process, a pseudo-terminal): a frame
    // that comes whole at once then shows a line without line time. A real
    // device may deliver a frame at once too (an adapter's latency timer
    // gathers bytes), yet its bytes did cross the line at the rate.
    virtual bool MayLackLineTime() const { return false; }

    // Whether the owning thread can deliver the signals below (it has an
    // event dispatcher): a worker thread without one reads what came
    // between exchanges at the next exchange instead.
    bool ThreadServesEvents() const;

signals:
    // Bytes arrived while nobody was reading; count = bytes waiting.
    void BytesReceived(int count);
    // The device went away (an adapter unplugged): the port has closed
    // itself.
    void ConnectionLost();

protected:
    // Applies m_settings to the open port.
    virtual void ApplySettings() {}

private:
    PortSettings m_settings;
};
