#include "link/serial_port.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <thread>

// What the port is on every platform: the names it gives settings, the
// flow control a setting asks for, the order of the port list and the
// bookkeeping of a device gone. How a platform's driver interface opens,
// reads and writes stands in serial_port_qt.cpp with serial_port_unix.cpp
// (over the port object) and in serial_port_win.cpp (over the Win32
// communication functions).

namespace {
// The time one character takes on the line: start bit, data bits, parity and
// stop bits (one and a half counted as one, so the figure is never too long).
std::chrono::nanoseconds CharacterTime(const PortSettings& s)
{
    if (s.BaudRate <= 0)
        return {};
    const int bits = 1 + s.DataBits + (s.Parity == Parity::None ? 0 : 1) + (s.StopBits == StopBits::Two ? 2 : 1);
    return std::chrono::nanoseconds(qint64(bits) * 1000000000 / s.BaudRate);
}

// Port names in the order a person counts them: COM2 before COM10.
QCollator NaturalOrder()
{
    QCollator collator;
    collator.setNumericMode(true);
    return collator;
}
} // namespace

QString SerialPort::ParityName(Parity parity)
{
    static const char* const names[] = {"None", "Odd", "Even", "Mark", "Space"};
    return QLatin1String(names[int(parity)]) + QStringLiteral(" parity");
}

void SerialPort::PostLost()
{
    if (!Connected() || m_lost)
        return;
    m_lost = true;
    QMetaObject::invokeMethod(
        this,
        [this, opening = m_openings] {
            m_lost = false;
            // The port closed and opened again meanwhile: that is another device.
            if (!Connected() || opening != m_openings)
                return;
            m_watch.stop();
            m_manualRtsToggle = false;
            m_kernelRs485 = false;
            Drop();
            emit ConnectionLost();
        },
        Qt::QueuedConnection);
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

SerialPort::FlowControl SerialPort::FlowControlFor(const PortSettings& s)
{
    if (s.Rts == RtsControl::Handshake || s.OutCtsFlow)
        return FlowControl::Hardware;
    if (s.XonXoffIn || s.XonXoffOut)
        return FlowControl::Software;
    return FlowControl::None;
}

void SerialPort::SetLineEcho(bool echo)
{
    if (echo == m_lineEcho)
        return;
    m_lineEcho = echo;
    if (Connected() && m_kernelRs485)
        m_kernelRs485 = SetKernelRs485(true, echo);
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

void SerialPort::SortByName(QStringList& names)
{
    const QCollator collator = NaturalOrder();
    std::sort(names.begin(), names.end(), collator);
}

void SerialPort::SortByName(QList<PortListing>& ports)
{
    const QCollator collator = NaturalOrder();
    std::sort(ports.begin(), ports.end(),
              [&collator](const PortListing& a, const PortListing& b) { return collator.compare(a.Name, b.Name) < 0; });
}
