#pragma once
// An operating-system serial port behind the Port interface, with the
// time-out semantics of the Win32 communication functions on every platform.
#include "link/port.h"
#include "link/port_error.h"
#include "link/read_deadline.h"

#include <QList>
#ifndef Q_OS_WIN
#include <QSerialPort>
#endif
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

// A serial port present, as the port list shows it.
struct PortListing
{
    QString Name; // the port's name ("ttyUSB0")
    QString Description; // what the driver or the device calls itself
    QString Maker;
    QString SerialNumber;
    // The device's stable path (a USB adapter's /dev/serial/by-id/...
    // link), the same in any socket; empty where there is none.
    QString StablePath;

    // What the port setting keeps: the stable path where there is one.
    QString Value() const { return StablePath.isEmpty() ? Name : StablePath; }
};

class SerialPort : public Port
{
    Q_OBJECT
public:
    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    // Opens the port for this program alone: a device another program has
    // open is refused, as the Windows driver refuses a second open.
    void Open() override;
    void Close() override;
    bool Connected() const override;
    void Purge() override;
    int Write(const QByteArray& bytes) override;
    QByteArray ReadWithin(int n, const PortTimeouts& timeouts) override;
    // The longest one exchange's reads wait together, from its purge on
    // (ExchangeReadLimitMs; the tests take a shorter one).
    void SetExchangeReadLimit(std::chrono::milliseconds limit) { m_exchangeRead.SetLimit(limit); }
    int BytesWaiting() const override;
    // A pseudo-terminal: its far end is a program, not a line.
    bool MayLackLineTime() const override { return m_pseudoTerminal; }
    void SetLineEcho(bool echo) override;

    // The serial ports present, in name order. Pseudo-terminals are never
    // listed; a device path can still be opened by name.
    static QStringList PortNames();
    // The same ports with what the system tells of each, in name order.
    static QList<PortListing> PortList();
    // The link in `folder` that leads to `device` (a path); empty when none
    // does. Where the system keeps its stable names of serial devices.
    static QString StablePathOf(const QString& device, const QString& folder = QStringLiteral("/dev/serial/by-id"));

    // The flow control the driver is asked for: RTS "Handshake" is RTS/CTS
    // hardware flow control. The drivers have no DTR/DSR flow control; DTR
    // "Handshake" keeps DTR raised while the port is open.
    enum class FlowControl { None, Hardware, Software };
    static FlowControl FlowControlFor(const PortSettings& settings);
    FlowControl FlowControlInUse() const;

    // Whether a process other than this one has the file open (Linux: its
    // open files as listed below /proc); false where that cannot be seen.
    static bool HeldByAnotherProcess(const QString& path);

    // The driver's low-latency mode (USB adapters otherwise hold received
    // bytes for their latency timer, often 16 ms, before passing them on).
    // It is asked for on open; flags changed here go back on close.
    enum class LowLatency { NotOffered, AlreadyOn, Switched, Refused };
    LowLatency LowLatencyState() const { return m_lowLatency; }
    static QString LowLatencyText(LowLatency state);

protected:
    void ApplySettings() override;
    // Switches the driver's RS-485 mode (the driver raises RTS while it
    // transmits; with receiveDuringTransmit the line's echo is heard).
    // False when the driver has no such mode (pseudo-terminals, most USB
    // adapters).
    virtual bool SetKernelRs485(bool on, bool receiveDuringTransmit);
    // The driver's serial flags (ASYNC_* of the Linux serial interface);
    // false when the driver keeps none (pseudo-terminals, other systems).
    virtual bool ReadSerialFlags(int& flags);
    virtual bool WriteSerialFlags(int flags);

private:
    void ApplyLines();
    // Names a parity setting in a refusal ("Odd parity").
    static QString ParityName(Parity parity);

    // What each platform's driver interface does its own way: one file per
    // platform (serial_port_unix.cpp, serial_port_win.cpp) defines these,
    // and BytesWaiting, HeldByAnotherProcess and the driver's modes above;
    // where the Linux driver's own interfaces are missing,
    // serial_port_generic.cpp stands in for them. The Windows port does its
    // reads and writes through the driver alone and needs only some of them.
    //
    // Refuses a device that cannot be used before the open is tried: the
    // system's reason for a missing or forbidden device, another program
    // holding it.
    void CheckBeforeOpen(const QString& name) const;
    // The system's reason for a failed open, given the one the port object
    // reports (error).
    int OpenFailure(int error) const;
    // Refuses a line setting the driver interface cannot express.
    static void CheckSupported(const PortSettings& settings);
    void AskLowLatency();
    void CheckLineSettings();
    // Whether the device has modem control lines (RTS, DTR) to set.
    bool HasModemLines() const;
    // Raises RTS for RTS/CTS flow control.
    void RaiseRts();
    // Waits until the driver has put every written byte on the line.
    void WaitTransmitterEmpty();
    int WriteTimed(const QByteArray& bytes);
    // Received bytes, at most `most`, without waiting.
    QByteArray TakeReceived(int most);
    // Waits until input comes in or waitMs have passed.
    void WaitForInput(int waitMs);
    // Closes the port when the device has gone (the watch timer's turn).
    void CheckDevicePresent();

    // Throws the failure; a device that has gone closes the port afterwards.
    [[noreturn]] void Failed(PortErrorCode code, int error);
    // Sleeps while the rest of a reply that has started is still on the
    // line, never past `latest`; false when there was nothing to sleep through.
    bool SleepWhileInFlight(int remaining, std::chrono::steady_clock::time_point latest) const;
    // The system's error number for the port's last failure: captured is
    // errno taken right after the failing call.
    int SystemError(int captured) const;
#ifndef Q_OS_WIN
    void OnError(QSerialPort::SerialPortError error);
#endif
    // Closes the port once the running operation is over and tells.
    void PostLost();
    // Lets go of a device that has gone: the handle is closed, and nothing
    // is set back on the line (there is none).
    void Drop();
    // In the order a person counts ports: COM2 before COM10.
    static void SortByName(QStringList& names);
    static void SortByName(QList<PortListing>& ports);
#ifdef Q_OS_WIN
    // Gives the driver the read time-outs unless it has them already: a
    // driver call per read costs as much as a short reply.
    void SetReadTimeouts(const PortTimeouts& timeouts);
    // Gives the driver all five time-outs of the settings.
    void SetAllTimeouts();
#endif

#ifdef Q_OS_WIN
    // The device's handle (a HANDLE), null while closed.
    void* m_handle = nullptr;
    // The time-outs the driver has; none known until set on this handle.
    std::optional<PortTimeouts> m_driverTimeouts;
    // The receive queue's count last told by BytesReceived.
    int m_toldWaiting = 0;
#else
    QSerialPort m_port;
#endif
    QTimer m_watch; // looks for a device that has gone while the port is open
    // RTS raised by hand around each write: the driver offers no RS-485 mode.
    bool m_manualRtsToggle = false;
    bool m_pseudoTerminal = false;
    bool m_kernelRs485 = false;
    bool m_lineEcho = false;
    bool m_lost = false;
    int m_openings = 0;
    LowLatency m_lowLatency = LowLatency::NotOffered;
    int m_flagsBefore = 0;
    ExchangeReadBound m_exchangeRead;
};
