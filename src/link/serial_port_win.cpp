// The serial port on Windows: every read, write and wait goes through the
// port object; the driver has no RS-485 mode, serial flags or line read-back
// to ask for, and it refuses a second open of a device by itself (the port
// does without those: serial_port_generic.cpp).
#include "link/serial_port.h"

#include "link/port_error.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>

void SerialPort::CheckBeforeOpen(const QString& name) const
{
    Q_UNUSED(name);
}

int SerialPort::OpenFailure(int error) const
{
    return error;
}

void SerialPort::CheckSupported(const PortSettings& settings)
{
    // The communication functions take one and a half stop bits too.
    Q_UNUSED(settings);
}

void SerialPort::CheckDevicePresent()
{
}

int SerialPort::WriteTimed(const QByteArray& bytes)
{
    const PortTimeouts& t = Settings().Timeouts;
    const qint64 total = qint64(t.WriteTotalConstant) + qint64(t.WriteTotalMultiplier) * bytes.size();
    QDeadlineTimer deadline = total > 0 ? QDeadlineTimer(total) : QDeadlineTimer(QDeadlineTimer::Forever);
    errno = 0;
    if (m_port.write(bytes) < 0)
        throw PortError(PortErrorCode::WriteFile, SystemError(errno));
    while (m_port.bytesToWrite() > 0 && !deadline.hasExpired()) {
        errno = 0;
        if (!m_port.waitForBytesWritten(int(std::min<qint64>(deadline.remainingTime(), 0x7FFFFFFF)))
            && m_port.error() != QSerialPort::TimeoutError && m_port.error() != QSerialPort::NoError)
            throw PortError(PortErrorCode::WriteFile, SystemError(errno));
    }
    const qint64 unsent = m_port.bytesToWrite();
    if (unsent > 0)
        m_port.clear(QSerialPort::Output); // a timed-out write is over: the rest is not sent later
    return int(bytes.size() - unsent);
}

QByteArray SerialPort::TakeReceived(int most)
{
    // The port object takes in what arrives while the event loop runs.
    return m_port.read(std::min<qint64>(most, m_port.bytesAvailable()));
}

void SerialPort::WaitForInput(int waitMs)
{
    errno = 0;
    if (!m_port.waitForReadyRead(waitMs)) {
        const QSerialPort::SerialPortError error = m_port.error();
        if (error != QSerialPort::TimeoutError && error != QSerialPort::NoError)
            throw PortError(PortErrorCode::ReadFile, SystemError(errno));
        m_port.clearError();
    }
}

int SerialPort::BytesWaiting() const
{
    return int(std::min<qint64>(m_port.bytesAvailable(), 0x7FFFFFFF));
}
