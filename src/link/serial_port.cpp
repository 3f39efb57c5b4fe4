#include "link/serial_port.h"

#include "link/port_error.h"
#include "link/read_deadline.h"

#include <QCollator>
#include <QDeadlineTimer>
#include <QFile>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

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

QString ParityName(Parity parity)
{
    static const char* const names[] = {"None", "Odd", "Even", "Mark", "Space"};
    return QLatin1String(names[int(parity)]) + QStringLiteral(" parity");
}

void WaitTransmitterEmpty(int fd)
{
#ifdef Q_OS_LINUX
    ::tcdrain(fd);
#else
    Q_UNUSED(fd);
#endif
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

// Whether the device has modem control lines (RTS, DTR) to set.
bool HasModemLines(int fd)
{
#ifdef Q_OS_LINUX
    int lines = 0;
    return ::ioctl(fd, TIOCMGET, &lines) == 0;
#else
    Q_UNUSED(fd);
    return true;
#endif
}

// The device file a port name stands for.
QString DevicePath(const QString& name)
{
#ifdef Q_OS_UNIX
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
#else
    return name;
#endif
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

// A device that has gone is hung up: the driver reports it on the handle
// whether or not anybody reads.
void SerialPort::CheckDevicePresent()
{
#ifdef Q_OS_UNIX
    if (!m_port.isOpen())
        return;
    pollfd handle {int(m_port.handle()), 0, 0};
    if (::poll(&handle, 1, 0) > 0 && (handle.revents & (POLLHUP | POLLERR | POLLNVAL)))
        PostLost();
#endif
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
#ifdef Q_OS_UNIX
    // The reasons the system gives, before the open muddles them.
    const QString path = DevicePath(name);
    const QByteArray file = QFile::encodeName(path);
    if (::access(file.constData(), F_OK) != 0 || ::access(file.constData(), R_OK | W_OK) != 0)
        throw PortError(PortErrorCode::Open, errno);
    if (!IsPseudoTerminal(path) && HeldByAnotherProcess(path))
        throw PortError(PortErrorCode::Open, EBUSY);
#endif
    errno = 0;
    if (!m_port.open(QIODevice::ReadWrite)) {
        int error = SystemError(errno);
#ifdef Q_OS_UNIX
        // The device is there and may be used: another program holds its
        // lock or has it open for itself alone.
        if (m_port.error() == QSerialPort::PermissionError)
            error = EBUSY;
#endif
        throw PortError(PortErrorCode::Open, error);
    }
    m_lost = false;
    ++m_openings;
    AskLowLatency();
    try {
        ApplySettings();
    } catch (...) {
        Close();
        throw;
    }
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

void SerialPort::AskLowLatency()
{
    m_lowLatency = LowLatency::NotOffered;
#ifdef Q_OS_LINUX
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
#endif
}

bool SerialPort::ReadSerialFlags(int& flags)
{
#ifdef Q_OS_LINUX
    serial_struct serial {};
    if (::ioctl(int(m_port.handle()), TIOCGSERIAL, &serial) != 0)
        return false;
    flags = serial.flags;
    return true;
#else
    Q_UNUSED(flags);
    return false;
#endif
}

bool SerialPort::WriteSerialFlags(int flags)
{
#ifdef Q_OS_LINUX
    serial_struct serial {};
    if (::ioctl(int(m_port.handle()), TIOCGSERIAL, &serial) != 0)
        return false;
    serial.flags = flags;
    return ::ioctl(int(m_port.handle()), TIOCSSERIAL, &serial) == 0;
#else
    Q_UNUSED(flags);
    return false;
#endif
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

QSerialPort::FlowControl SerialPort::FlowControlFor(const PortSettings& s)
{
    if (s.Rts == RtsControl::Handshake || s.OutCtsFlow)
        return QSerialPort::HardwareControl;
    if (s.XonXoffIn || s.XonXoffOut)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

void SerialPort::ApplySettings()
{
    const PortSettings& s = Settings();
#ifndef Q_OS_WIN
    // The driver interface has one stop bit or two, nothing between.
    if (s.StopBits == StopBits::OneAndHalf)
        throw PortError(PortErrorCode::SetCommState, EOPNOTSUPP, QStringLiteral("1.5 stop bits"));
#endif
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
    set(m_port.setFlowControl(FlowControlFor(s)), QStringLiteral("flow control"));
    CheckLineSettings();
    ApplyLines();
    // Modem lines are best effort (a pseudo-terminal has none): their
    // failure must not stay behind as the port's error.
    m_port.clearError();
}

// A driver takes line settings it cannot do without a word and does
// something else (a pseudo-terminal always has 8 data bits and no parity);
// what it really set is read back.
void SerialPort::CheckLineSettings()
{
#ifdef Q_OS_LINUX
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
#endif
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
        if (!m_kernelRs485 && HasModemLines(int(m_port.handle()))) {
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
#ifdef Q_OS_LINUX
    int rts = TIOCM_RTS;
    ::ioctl(int(m_port.handle()), TIOCMBIS, &rts);
#endif
}

bool SerialPort::SetKernelRs485(bool on, bool receiveDuringTransmit)
{
#ifdef Q_OS_LINUX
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
#else
    Q_UNUSED(on);
    Q_UNUSED(receiveDuringTransmit);
    return false;
#endif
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
    errno = 0;
    if (!m_port.clear(QSerialPort::AllDirections))
        throw PortError(PortErrorCode::PurgeComm, SystemError(errno));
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
#ifdef Q_OS_UNIX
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
#else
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
#endif
    return int(bytes.size() - unsent);
}

QByteArray SerialPort::ReadWithin(int n, const PortTimeouts& timeouts)
{
    QByteArray result;
    if (n <= 0)
        return result;
    ReadDeadline deadline(timeouts, n);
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

QByteArray SerialPort::TakeReceived(int most)
{
    // What the port object took in while the event loop ran comes first.
    QByteArray taken = m_port.read(std::min<qint64>(most, m_port.bytesAvailable()));
#ifdef Q_OS_UNIX
    if (taken.size() >= most)
        return taken;
    char buffer[256];
    const ssize_t n = ::read(int(m_port.handle()), buffer, std::min<size_t>(sizeof buffer, size_t(most - taken.size())));
    // Nothing waiting reads as 0 bytes (the port reads without a minimum).
    if (n > 0)
        taken.append(buffer, n);
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
        Failed(PortErrorCode::ReadFile, errno);
#endif
    return taken;
}

void SerialPort::WaitForInput(int waitMs)
{
#ifdef Q_OS_UNIX
    pollfd in {int(m_port.handle()), POLLIN, 0};
    const int ready = ::poll(&in, 1, waitMs);
    if (ready < 0 && errno != EINTR)
        Failed(PortErrorCode::ReadFile, errno);
    // Hung up (an adapter unplugged): nothing more will come.
    if (ready > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(in.revents & POLLIN))
        Failed(PortErrorCode::ReadFile, EIO);
#else
    errno = 0;
    if (!m_port.waitForReadyRead(waitMs)) {
        const QSerialPort::SerialPortError error = m_port.error();
        if (error != QSerialPort::TimeoutError && error != QSerialPort::NoError)
            throw PortError(PortErrorCode::ReadFile, SystemError(errno));
        m_port.clearError();
    }
#endif
}

void SerialPort::Failed(PortErrorCode code, int error)
{
    // A device unplugged answers reads and writes with these: the port is
    // closed once the operation is over.
    if (error == EIO || error == ENXIO || error == ENODEV)
        PostLost();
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

int SerialPort::BytesWaiting() const
{
    qint64 waiting = m_port.bytesAvailable();
#ifdef Q_OS_UNIX
    int inDriver = 0;
    if (m_port.isOpen() && ::ioctl(int(m_port.handle()), FIONREAD, &inDriver) == 0)
        waiting += inDriver;
#endif
    return int(std::min<qint64>(waiting, 0x7FFFFFFF));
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

bool SerialPort::HeldByAnotherProcess(const QString& path)
{
#ifdef Q_OS_LINUX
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
#else
    Q_UNUSED(path);
    return false;
#endif
}
