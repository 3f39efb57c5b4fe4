// The serial port on Linux and the other Unix systems: reads and writes go
// straight to the device file, the device is watched through poll(), and on
// Linux the driver's own interfaces (serial flags, RS-485 mode, the line
// settings it really took) are used; the other systems go without them
// (serial_port_generic.cpp).
#include "link/serial_port.h"

#include "link/port_error.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

namespace {
// The device file a port name stands for.
QString DevicePath(const QString& name)
{
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

// A pseudo-terminal's other end is a program by design (nm40-sim keeps it
// open): only real devices are checked for other users.
bool IsPseudoTerminal(const QString& path)
{
#ifdef Q_OS_LINUX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143; // the Unix 98 pseudo-terminal slaves
#else
    Q_UNUSED(path);
    return false;
#endif
}
} // namespace

void SerialPort::CheckBeforeOpen(const QString& name) const
{
    // The reasons the system gives, before the open muddles them.
    const QString path = DevicePath(name);
    const QByteArray file = QFile::encodeName(path);
    // A device the user may not use says which group gives access.
    if (::access(file.constData(), F_OK) != 0 || ::access(file.constData(), R_OK | W_OK) != 0)
        throw PortError::ForDevice(PortErrorCode::Open, errno, path);
    if (!IsPseudoTerminal(path) && HeldByAnotherProcess(path))
        throw PortError(PortErrorCode::Open, EBUSY);
}

int SerialPort::OpenFailure(int error) const
{
    // The device is there and may be used: another program holds its lock
    // or has it open for itself alone.
    if (m_port.error() == QSerialPort::PermissionError)
        return EBUSY;
    return error;
}

void SerialPort::CheckSupported(const PortSettings& s)
{
    // The driver interface has one stop bit or two, nothing between.
    if (s.StopBits == StopBits::OneAndHalf)
        throw PortError(PortErrorCode::SetCommState, EOPNOTSUPP, QStringLiteral("1.5 stop bits"));
}

// A device that has gone is hung up: the driver reports it on the handle
// whether or not anybody reads.
void SerialPort::CheckDevicePresent()
{
    if (!m_port.isOpen())
        return;
    pollfd handle {int(m_port.handle()), 0, 0};
    if (::poll(&handle, 1, 0) > 0 && (handle.revents & (POLLHUP | POLLERR | POLLNVAL)))
        PostLost();
}

int SerialPort::WriteTimed(const QByteArray& bytes)
{
    const PortTimeouts& t = Settings().Timeouts;
    const qint64 total = qint64(t.WriteTotalConstant) + qint64(t.WriteTotalMultiplier) * bytes.size();
    QDeadlineTimer deadline = total > 0 ? QDeadlineTimer(total) : QDeadlineTimer(QDeadlineTimer::Forever);
    // Straight to the driver: the port object's write buffer and its
    // notifier would cost a wait and a wake-up of their own per request.
    const int fd = int(m_port.handle());
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        const int error = errno;
        if (n < 0 && error != EAGAIN && error != EINTR)
            Failed(PortErrorCode::WriteFile, error);
        if (deadline.hasExpired())
            break;
        pollfd out {fd, POLLOUT, 0};
        ::poll(&out, 1, int(std::min<qint64>(deadline.remainingTime(), 0x7FFFFFFF)));
    }
    const qint64 unsent = bytes.size() - sent;
    if (unsent > 0)
        ::tcflush(fd, TCOFLUSH); // a timed-out write is over: the rest is not sent later
    return int(bytes.size() - unsent);
}

QByteArray SerialPort::TakeReceived(int most)
{
    // What the port object took in while the event loop ran comes first.
    QByteArray taken = m_port.read(std::min<qint64>(most, m_port.bytesAvailable()));
    if (taken.size() >= most)
        return taken;
    char buffer[256];
    const ssize_t n = ::read(int(m_port.handle()), buffer, std::min<size_t>(sizeof buffer, size_t(most - taken.size())));
    // Nothing waiting reads as 0 bytes (the port reads without a minimum).
    if (n > 0)
        taken.append(buffer, n);
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
        Failed(PortErrorCode::ReadFile, errno);
    return taken;
}

void SerialPort::WaitForInput(int waitMs)
{
    pollfd in {int(m_port.handle()), POLLIN, 0};
    const int ready = ::poll(&in, 1, waitMs);
    if (ready < 0 && errno != EINTR)
        Failed(PortErrorCode::ReadFile, errno);
    // Hung up (an adapter unplugged): nothing more will come. A hung-up
    // device also reads as readable (a read gives 0 bytes): once what the
    // driver still holds is taken, the hang-up is the answer, not silence.
    int waiting = 0;
    if (ready > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL))
        && (!(in.revents & POLLIN) || ::ioctl(in.fd, FIONREAD, &waiting) != 0 || waiting == 0))
        Failed(PortErrorCode::ReadFile, EIO);
}

int SerialPort::BytesWaiting() const
{
    qint64 waiting = m_port.bytesAvailable();
    int inDriver = 0;
    if (m_port.isOpen() && ::ioctl(int(m_port.handle()), FIONREAD, &inDriver) == 0)
        waiting += inDriver;
    return int(std::min<qint64>(waiting, 0x7FFFFFFF));
}

#ifdef Q_OS_LINUX
// The Linux driver's own interfaces.

bool SerialPort::HasModemLines() const
{
    int lines = 0;
    return ::ioctl(int(m_port.handle()), TIOCMGET, &lines) == 0;
}

void SerialPort::RaiseRts()
{
    int rts = TIOCM_RTS;
    ::ioctl(int(m_port.handle()), TIOCMBIS, &rts);
}

void SerialPort::WaitTransmitterEmpty()
{
    ::tcdrain(int(m_port.handle()));
}

void SerialPort::AskLowLatency()
{
    m_lowLatency = LowLatency::NotOffered;
    int flags = 0;
    if (!ReadSerialFlags(flags))
        return;
    if (flags & ASYNC_LOW_LATENCY) {
        m_lowLatency = LowLatency::AlreadyOn;
        return;
    }
    int now = 0;
    if (!WriteSerialFlags(flags | ASYNC_LOW_LATENCY) || !ReadSerialFlags(now) || !(now & ASYNC_LOW_LATENCY)) {
        m_lowLatency = LowLatency::Refused;
        return;
    }
    m_flagsBefore = flags;
    m_lowLatency = LowLatency::Switched;
}

bool SerialPort::ReadSerialFlags(int& flags)
{
    serial_struct serial {};
    if (::ioctl(int(m_port.handle()), TIOCGSERIAL, &serial) != 0)
        return false;
    flags = serial.flags;
    return true;
}

bool SerialPort::WriteSerialFlags(int flags)
{
    serial_struct serial {};
    if (::ioctl(int(m_port.handle()), TIOCGSERIAL, &serial) != 0)
        return false;
    serial.flags = flags;
    return ::ioctl(int(m_port.handle()), TIOCSSERIAL, &serial) == 0;
}

// A driver takes line settings it cannot do without a word and does
// something else (a pseudo-terminal always has 8 data bits and no parity);
// what it really set is read back.
void SerialPort::CheckLineSettings()
{
    termios tio {};
    if (::tcgetattr(int(m_port.handle()), &tio) != 0)
        return;
    const PortSettings& s = Settings();
    QStringList refused;
    const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    if (s.DataBits >= 5 && s.DataBits <= 8 && (tio.c_cflag & CSIZE) != sizes[s.DataBits - 5])
        refused << QStringLiteral("%1 data bits").arg(s.DataBits);
    tcflag_t parityMask = PARENB | PARODD;
    tcflag_t parity = 0;
    switch (s.Parity) {
    case Parity::None: parityMask = PARENB; break;
    case Parity::Odd: parity = PARENB | PARODD; break;
    case Parity::Even: parity = PARENB; break;
    case Parity::Mark: parity = PARENB | PARODD; break;
    case Parity::Space: parity = PARENB; break;
    }
#ifdef CMSPAR
    if (s.Parity != Parity::None) {
        parityMask |= CMSPAR;
        if (s.Parity == Parity::Mark || s.Parity == Parity::Space)
            parity |= CMSPAR;
    }
#endif
    if ((tio.c_cflag & parityMask) != parity)
        refused << ParityName(s.Parity);
    if (bool(tio.c_cflag & CSTOPB) != (s.StopBits == StopBits::Two))
        refused << (s.StopBits == StopBits::Two ? QStringLiteral("2 stop bits") : QStringLiteral("1 stop bit"));
    if (!refused.isEmpty())
        throw PortError(PortErrorCode::SetCommState, EOPNOTSUPP, refused.join(QStringLiteral(", ")));
}

bool SerialPort::SetKernelRs485(bool on, bool receiveDuringTransmit)
{
    serial_rs485 rs485 {};
    if (on) {
        rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        // Without it the driver shuts the receiver while it transmits, and
        // the echo the engine waits for never comes: it would take the
        // reply for the echo.
        if (receiveDuringTransmit)
            rs485.flags |= SER_RS485_RX_DURING_TX;
    }
    return ::ioctl(int(m_port.handle()), TIOCSRS485, &rs485) == 0;
}

bool SerialPort::HeldByAnotherProcess(const QString& path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool held = false;
    while (!held) {
        const dirent* process = ::readdir(proc);
        if (!process)
            break;
        char* end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (*end != 0 || pid <= 0 || pid == self)
            continue;
        const std::string fdDir = std::string("/proc/") + process->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds)
            continue; // gone, or another user's
        while (const dirent* fd = ::readdir(fds)) {
            struct stat open {};
            if (fd->d_name[0] != '.' && ::stat((fdDir + '/' + fd->d_name).c_str(), &open) == 0
                && open.st_dev == target.st_dev && open.st_ino == target.st_ino) {
                held = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return held;
}

#endif
