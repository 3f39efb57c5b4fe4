#include "link/serial_port.h"

#include "link/port_error.h"
#include "link/read_deadline.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <thread>

// The port's behaviour over the port object, the same on every platform.
// What a platform's driver interface does its own way stands in
// serial_port_unix.cpp and serial_port_win.cpp (with serial_port_generic.cpp
// where the Linux driver's own interfaces are missing).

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

// The time one character takes on the line: start bit, data bits, parity and
// stop bits (one and a half counted as one, so the figure is never too long).
std::chrono::nanoseconds CharacterTime(const PortSettings& s)
{
    if (s.BaudRate <= 0)
        return {};
    const int bits = 1 + s.DataBits + (s.Parity == Parity::None ? 0 : 1) + (s.StopBits == StopBits::Two ? 2 : 1);
    return std::chrono::nanoseconds(qint64(bits) * 1000000000 / s.BaudRate);
}
} // namespace

QString SerialPort::ParityName(Parity parity)
{
    static const char* const names[] = {"None", "Odd", "Even", "Mark", "Space"};
    return QLatin1String(names[int(parity)]) + QStringLiteral(" parity");
}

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

void SerialPort::PostLost()
{
    if (!m_port.isOpen() || m_lost)
        return;
    m_lost = true;
    QMetaObject::invokeMethod(
        this,
        [this, opening = m_openings] {
            m_lost = false;
            // The port closed and opened again meanwhile: that is another device.
            if (!m_port.isOpen() || opening != m_openings)
                return;
            m_watch.stop();
            m_manualRtsToggle = false;
            m_kernelRs485 = false;
            m_port.close();
            emit ConnectionLost();
        },
        Qt::QueuedConnection);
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

QString SerialPort::LowLatencyText(LowLatency state)
{
    switch (state) {
    case LowLatency::AlreadyOn: return QStringLiteral("low latency: on already");
    case LowLatency::Switched: return QStringLiteral("low latency: switched on");
    case LowLatency::Refused: return QStringLiteral("low latency: refused by the driver");
    case LowLatency::NotOffered: break;
    }
    return QStringLiteral("low latency: not offered by the driver");
}

bool SerialPort::Connected() const
{
    return m_port.isOpen();
}

SerialPort::FlowControl SerialPort::FlowControlFor(const PortSettings& s)
{
    if (s.Rts == RtsControl::Handshake || s.OutCtsFlow)
        return FlowControl::Hardware;
    if (s.XonXoffIn || s.XonXoffOut)
        return FlowControl::Software;
    return FlowControl::None;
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

void SerialPort::SetLineEcho(bool echo)
{
    if (echo == m_lineEcho)
        return;
    m_lineEcho = echo;
    if (m_port.isOpen() && m_kernelRs485)
        m_kernelRs485 = SetKernelRs485(true, echo);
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

bool SerialPort::SleepWhileInFlight(int remaining, std::chrono::steady_clock::time_point latest) const
{
    // A reply comes at the line's rate, so the rest of it cannot be here
    // before (remaining - 1) characters after the byte just taken. Waking for
    // each byte in between costs the processor a turn per byte and adds to
    // every exchange; sleeping through them and waking just before the last
    // one ends the read the moment it arrives. The margin covers the
    // sleep's own lateness; a device that sends slower only means the wait
    // for readiness below wakes a few more times.
    const std::chrono::nanoseconds character = CharacterTime(Settings());
    const std::chrono::nanoseconds inFlight
        = character * (remaining - 1) - std::max<std::chrono::nanoseconds>(character, std::chrono::microseconds(150));
    if (inFlight.count() <= 0)
        return false;
    std::this_thread::sleep_until(std::min(latest, std::chrono::steady_clock::now() + inFlight));
    return true;
}

QString SerialPort::StablePathOf(const QString& device, const QString& folder)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QDir links(folder);
    for (const QFileInfo& link : links.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (link.isSymLink() && link.canonicalFilePath() == target)
            return link.absoluteFilePath();
    return {};
}

QList<PortListing> SerialPort::PortList()
{
    QList<PortListing> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.description(), info.manufacturer(), info.serialNumber(),
                      StablePathOf(info.systemLocation())});
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(ports.begin(), ports.end(),
              [&collator](const PortListing& a, const PortListing& b) { return collator.compare(a.Name, b.Name) < 0; });
    return ports;
}

QStringList SerialPort::PortNames()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), collator);
    return names;
}
