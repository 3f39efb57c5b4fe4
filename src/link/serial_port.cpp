#include "link/serial_port.h"

#include "link/port_error.h"
#include "link/read_deadline.h"

#include <QDeadlineTimer>
#include <QSerialPortInfo>

#include <cerrno>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {
int LastSystemError()
{
    return errno;
}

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

QSerialPort::FlowControl FlowOf(const PortSettings& s)
{
    if (s.OutCtsFlow && s.Rts == RtsControl::Handshake)
        return QSerialPort::HardwareControl;
    if (s.XonXoffIn || s.XonXoffOut)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

// The kernel raises RTS while it transmits: the clean way to drive a
// two-wire converter. Returns false when the driver has no such mode
// (pseudo-terminals, most USB adapters).
bool SetKernelRs485(int fd, bool on)
{
#ifdef Q_OS_LINUX
    serial_rs485 rs485 {};
    if (on)
        rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    return ::ioctl(fd, TIOCSRS485, &rs485) == 0;
#else
    Q_UNUSED(fd);
    Q_UNUSED(on);
    return false;
#endif
}

void WaitTransmitterEmpty(int fd)
{
#ifdef Q_OS_LINUX
    ::tcdrain(fd);
#else
    Q_UNUSED(fd);
#endif
}
} // namespace

SerialPort::SerialPort(QObject* parent)
    : Port(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        emit BytesReceived(int(m_port.bytesAvailable()));
    });
}

SerialPort::~SerialPort()
{
    if (m_port.isOpen())
        m_port.close();
}

void SerialPort::Open()
{
    if (m_port.isOpen())
        return;
    m_port.setPortName(Settings().Port);
    m_port.setReadBufferSize(0);
    errno = 0;
    if (!m_port.open(QIODevice::ReadWrite)) {
        const int error = LastSystemError();
        throw PortError(PortErrorCode::Open, error);
    }
    try {
        ApplySettings();
    } catch (...) {
        m_port.close();
        throw;
    }
}

void SerialPort::Close()
{
    if (!m_port.isOpen())
        return;
    if (m_manualRtsToggle)
        m_port.setRequestToSend(false);
    m_port.close();
}

bool SerialPort::Connected() const
{
    return m_port.isOpen();
}

void SerialPort::ApplySettings()
{
    const PortSettings& s = Settings();
    errno = 0;
    if (!m_port.setBaudRate(s.BaudRate) || !m_port.setDataBits(QSerialPort::DataBits(s.DataBits))
        || !m_port.setParity(ToQt(s.Parity)) || !m_port.setStopBits(ToQt(s.StopBits))
        || !m_port.setFlowControl(FlowOf(s)))
        throw PortError(PortErrorCode::SetCommState, LastSystemError());
    // Modem lines are best effort: a pseudo-terminal has none, and the port
    // must still work.
    if (s.Dtr != DtrControl::Handshake)
        m_port.setDataTerminalReady(s.Dtr == DtrControl::Enable);
    ApplyRts();
}

void SerialPort::ApplyRts()
{
    const PortSettings& s = Settings();
    const int fd = int(m_port.handle());
    m_manualRtsToggle = false;
    if (s.Rts == RtsControl::Toggle) {
        if (!SetKernelRs485(fd, true)) {
            m_manualRtsToggle = true;
            m_port.setRequestToSend(false);
        }
        return;
    }
    SetKernelRs485(fd, false);
    if (s.Rts != RtsControl::Handshake)
        m_port.setRequestToSend(s.Rts == RtsControl::Enable);
}

void SerialPort::Purge()
{
    if (!m_port.clear(QSerialPort::AllDirections))
        throw PortError(PortErrorCode::PurgeComm, LastSystemError());
}

int SerialPort::Write(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    if (!m_manualRtsToggle)
        return WriteTimed(bytes);
    m_port.setRequestToSend(true);
    const int written = WriteTimed(bytes);
    WaitTransmitterEmpty(int(m_port.handle()));
    m_port.setRequestToSend(false);
    return written;
}

int SerialPort::WriteTimed(const QByteArray& bytes)
{
    const PortTimeouts& t = Settings().Timeouts;
    const qint64 total = qint64(t.WriteTotalConstant) + qint64(t.WriteTotalMultiplier) * bytes.size();
    QDeadlineTimer deadline = total > 0 ? QDeadlineTimer(total) : QDeadlineTimer(QDeadlineTimer::Forever);
    errno = 0;
    if (m_port.write(bytes) < 0)
        throw PortError(PortErrorCode::WriteFile, LastSystemError());
    while (m_port.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!m_port.waitForBytesWritten(int(std::min<qint64>(deadline.remainingTime(), 0x7FFFFFFF)))
            && m_port.error() != QSerialPort::TimeoutError && m_port.error() != QSerialPort::NoError)
            throw PortError(PortErrorCode::WriteFile, LastSystemError());
    }
    const qint64 unsent = m_port.bytesToWrite();
    if (unsent > 0)
        m_port.clear(QSerialPort::Output); // a timed-out write is over: the rest is not sent later
    return int(bytes.size() - unsent);
}

QByteArray SerialPort::Read(int n)
{
    QByteArray result;
    if (n <= 0)
        return result;
    ReadDeadline deadline(Settings().Timeouts, n);
    for (;;) {
        const qint64 take = std::min<qint64>(n - result.size(), m_port.bytesAvailable());
        if (take > 0) {
            result += m_port.read(take);
            deadline.ByteArrived();
            if (result.size() >= n)
                break;
        }
        const int waitMs = deadline.RemainingMs();
        if (waitMs == 0)
            break;
        // Returns on every chunk that comes in, so the loop runs to the deadline.
        if (!m_port.waitForReadyRead(waitMs)) {
            const QSerialPort::SerialPortError error = m_port.error();
            if (error != QSerialPort::TimeoutError && error != QSerialPort::NoError)
                throw PortError(PortErrorCode::ReadFile, LastSystemError());
            m_port.clearError();
        }
    }
    return result;
}

int SerialPort::BytesWaiting() const
{
    return int(m_port.bytesAvailable());
}

QStringList SerialPort::PortNames()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
}
