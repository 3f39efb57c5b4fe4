// The serial port's driver interfaces that only the Linux driver offers
// (serial flags, RS-485 mode, low latency, the line settings it really took,
// the other processes holding a device), where the system has none of them:
// Windows and the Unix systems other than Linux. The modem lines are set
// through the port object, or on Windows through the driver's own line
// settings, alone.
#include "link/serial_port.h"

bool SerialPort::HasModemLines() const
{
    return true;
}

void SerialPort::RaiseRts()
{
}

void SerialPort::WaitTransmitterEmpty()
{
}

void SerialPort::AskLowLatency()
{
    m_lowLatency = LowLatency::NotOffered;
}

bool SerialPort::ReadSerialFlags(int& flags)
{
    Q_UNUSED(flags);
    return false;
}

bool SerialPort::WriteSerialFlags(int flags)
{
    Q_UNUSED(flags);
    return false;
}

void SerialPort::CheckLineSettings()
{
}

bool SerialPort::SetKernelRs485(bool on, bool receiveDuringTransmit)
{
    Q_UNUSED(on);
    Q_UNUSED(receiveDuringTransmit);
    return false;
}

// Who else holds a device cannot be seen here; the Windows driver refuses
// a second open by itself.
bool SerialPort::HeldByAnotherProcess(const QString& path)
{
    Q_UNUSED(path);
    return false;
}
