#include "link/serial_port.h"

#include "link/port_error.h"
#include "link/read_deadline.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <thread>

// The port over the port object, on Linux and the other Unix systems. What
// their driver interfaces do their own way stands in serial_port_unix.cpp
// (with serial_port_generic.cpp where the Linux driver's own interfaces are
// missing); what every platform shares, in serial_port.cpp.

namespace {
QSerialPort::Parity ToQt(Parity parity)
{
    switch (parity) {
    case Parity::Odd: return QSerialPort::OddParity;
    case Parity::Even: return QSerialPort::EvenParity;
    case Parity::Mark: return QSerialPort::MarkParity;
    case Parity::Space: return QSerialPort::SpaceParity;
    case Parity::None: break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits ToQt(StopBits stopBits)
{
    switch (stopBits) {
    case StopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case StopBits::Two: return QSerialPort::TwoStop;
    case StopBits::One: break;
    }
    return QSerialPort::OneStop;
}

} // namespace

SerialPort::SerialPort(QObject* parent)
    : Port(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        emit BytesReceived(int(m_port.bytesAvailable()));
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPort::OnError);
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, &SerialPort::CheckDevicePresent);
}

SerialPort::~SerialPort()
{
    if (m_port.isOpen())
        Close();
}

void SerialPort::OnError(QSerialPort::SerialPortError error)
{
    // The device has gone (an adapter unplugged). The error may come from
    // inside a read or a write, which report it themselves; the port is
    // closed once they are done.
    if (error == QSerialPort::ResourceError)
        PostLost();
}

int SerialPort::SystemError(int captured) const
{
    if (captured != 0)
        return captured;
    switch (m_port.error()) {
    case QSerialPort::DeviceNotFoundError: return ENOENT;
    case QSerialPort::PermissionError: return EACCES;
    case QSerialPort::OpenError: return EBUSY;
    case QSerialPort::NotOpenError: return EBADF;
    case QSerialPort::UnsupportedOperationError: return EOPNOTSUPP;
    case QSerialPort::TimeoutError: return ETIMEDOUT;
    default: break;
    }
    return EIO;
}

void SerialPort::Open()
{
    if (m_port.isOpen())
        return;
    const QString name = Settings().Port;
    m_port.setPortName(name);
    m_port.setReadBufferSize(0);
    CheckBeforeOpen(name);
    errno = 0;
    if (!m_port.open(QIODevice::ReadWrite))
        throw PortError(PortErrorCode::Open, OpenFailure(SystemError(errno)));
    m_lost = false;
    m_pseudoTerminal = QFileInfo(name).canonicalFilePath().startsWith(QLatin1String("/dev/pts/"));
    ++m_openings;
    AskLowLatency();
    try {
        ApplySettings();
    } catch (...) {
        Close();
        throw;
    }
    if (ThreadServesEvents())
        m_watch.start();
}

void SerialPort::Drop()
{
    m_port.close();
}

void SerialPort::Close()
{
    if (!m_port.isOpen())
        return;
    if (m_manualRtsToggle)
        m_port.setRequestToSend(false);
    // The driver's RS-485 mode outlives the handle: the next program to open
    // the port would find RTS switched by the driver.
    if (m_kernelRs485)
        SetKernelRs485(false, false);
    m_manualRtsToggle = false;
    m_kernelRs485 = false;
    if (m_lowLatency == LowLatency::Switched)
        WriteSerialFlags(m_flagsBefore);
    m_lowLatency = LowLatency::NotOffered;
    m_watch.stop();
    m_port.close();
}

bool SerialPort::Connected() const
{
    return m_port.isOpen();
}

SerialPort::FlowControl SerialPort::FlowControlInUse() const
{
    switch (m_port.flowControl()) {
    case QSerialPort::HardwareControl: return FlowControl::Hardware;
    case QSerialPort::SoftwareControl: return FlowControl::Software;
    default: break;
    }
    return FlowControl::None;
}

void SerialPort::ApplySettings()
{
    const PortSettings& s = Settings();
    CheckSupported(s);
    // Each setting on its own, so that a refusal names what was refused.
    const auto set = [this](bool done, const QString& what) {
        if (!done)
            throw PortError(PortErrorCode::SetCommState, SystemError(errno), what);
        errno = 0;
    };
    errno = 0;
    set(m_port.setBaudRate(s.BaudRate), QStringLiteral("%1 baud").arg(s.BaudRate));
    set(m_port.setDataBits(QSerialPort::DataBits(s.DataBits)), QStringLiteral("%1 data bits").arg(s.DataBits));
    set(m_port.setParity(ToQt(s.Parity)), ParityName(s.Parity));
    set(m_port.setStopBits(ToQt(s.StopBits)), s.StopBits == StopBits::Two ? QStringLiteral("2 stop bits")
                                                                           : QStringLiteral("1 stop bit"));
    const FlowControl flow = FlowControlFor(s);
    set(m_port.setFlowControl(flow == FlowControl::Hardware   ? QSerialPort::HardwareControl
                              : flow == FlowControl::Software ? QSerialPort::SoftwareControl
                                                              : QSerialPort::NoFlowControl),
        QStringLiteral("flow control"));
    CheckLineSettings();
    ApplyLines();
    // Modem lines are best effort (a pseudo-terminal has none): their
    // failure must not stay behind as the port's error.
    m_port.clearError();
}

void SerialPort::ApplyLines()
{
    const PortSettings& s = Settings();
    // No driver offers DTR/DSR flow control: "Handshake" keeps DTR raised
    // while the port is open, which is what a device waiting for it needs.
    m_port.setDataTerminalReady(s.Dtr != DtrControl::Disable);
    m_manualRtsToggle = false;
    if (s.Rts == RtsControl::Toggle) {
        m_kernelRs485 = SetKernelRs485(true, m_lineEcho);
        // Raised by hand around each write where the device has an RTS
        // line at all: a pseudo-terminal has none, and asking for it before
        // and after every write would only cost time.
        if (!m_kernelRs485 && HasModemLines()) {
            m_manualRtsToggle = true;
            m_port.setRequestToSend(false);
        }
        return;
    }
    // Switched off whatever the last user of the port left in the driver.
    SetKernelRs485(false, false);
    m_kernelRs485 = false;
    if (s.Rts != RtsControl::Handshake) {
        m_port.setRequestToSend(s.Rts == RtsControl::Enable);
        return;
    }
    // Under RTS/CTS flow control the driver lowers RTS only when its queue
    // fills; it starts raised (the toggle mode may have left it low).
    RaiseRts();
}

void SerialPort::Purge()
{
    // Every exchange begins here: its reads are bounded from now on.
    m_exchangeRead.ExchangeBegins();
    errno = 0;
    if (!m_port.clear(QSerialPort::AllDirections))
        Failed(PortErrorCode::PurgeComm, SystemError(errno));
}

int SerialPort::Write(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    if (!m_manualRtsToggle)
        return WriteTimed(bytes);
    m_port.setRequestToSend(true);
    const int written = WriteTimed(bytes);
    WaitTransmitterEmpty();
    m_port.setRequestToSend(false);
    return written;
}

QByteArray SerialPort::ReadWithin(int n, const PortTimeouts& timeouts)
{
    QByteArray result;
    if (n <= 0)
        return result;
    ReadDeadline deadline(timeouts, n, ReadDeadline::Clock::now(), m_exchangeRead.End());
    for (;;) {
        const QByteArray taken = TakeReceived(n - int(result.size()));
        if (!taken.isEmpty()) {
            result += taken;
            deadline.ByteArrived();
            if (result.size() >= n)
                break;
            // What came in during the sleep is taken before any time-out
            // is decided: the sleep is this reader's, not the line's.
            if (SleepWhileInFlight(n - int(result.size()), deadline.LatestLook()))
                continue;
        }
        const int waitMs = deadline.RemainingMs();
        if (waitMs == 0)
            break;
        // Returns on every chunk that comes in, so the loop runs to the deadline.
        WaitForInput(waitMs);
    }
    return result;
}

void SerialPort::Failed(PortErrorCode code, int error)
{
    // A device unplugged answers reads and writes with these: the port is
    // closed once the operation is over, and the failure names the device
    // and says how to get it back.
    if (error == EIO || error == ENXIO || error == ENODEV) {
        PostLost();
        throw PortError::ForDevice(PortErrorCode::DeviceGone, error, Settings().Port);
    }
    throw PortError(code, error);
}

QList<PortListing> SerialPort::PortList()
{
    QList<PortListing> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.description(), info.manufacturer(), info.serialNumber(),
                      StablePathOf(info.systemLocation())});
    SortByName(ports);
    return ports;
}

QStringList SerialPort::PortNames()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    SortByName(names);
    return names;
}
