// The serial port on Windows, over the Win32 communication functions: the
// device is opened for this program alone, the line is set through a device
// control block and the driver keeps the time-outs itself. A read of n bytes
// is one ReadFile of n bytes: the driver ends it the moment the n-th byte
// arrives, after the interval time-out without a byte, or at the total
// time-out. The driver drives RTS for RS-485 itself (RTS toggle) where it
// can, so no driver mode is asked for (serial_port_generic.cpp); where it
// cannot, RTS is switched by hand around each write.
#include "link/serial_port.h"

#include "link/port_error.h"

#include <algorithm>
#include <chrono>
#include <map>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <setupapi.h>

namespace {
HANDLE Handle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

// The device a port name stands for: "COM5" is "\\.\COM5" (the only form
// that reaches COM10 and above); a name given as a device path is kept.
QString DevicePath(const QString& name)
{
    return name.startsWith(QLatin1String("\\\\")) ? name : QStringLiteral("\\\\.\\") + name;
}

// What the driver of a USB adapter answers once the adapter is unplugged
// under an open handle (the codes differ by maker: the built-in driver says
// the command is not recognised, others deny access or abort the request;
// a device whose far end hung up is not ready).
bool DeviceGone(DWORD error)
{
    switch (error) {
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_ACCESS_DENIED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
    case ERROR_INVALID_HANDLE:
        return true;
    default: break;
    }
    return false;
}

BYTE ParityCode(Parity parity)
{
    switch (parity) {
    case Parity::Odd: return ODDPARITY;
    case Parity::Even: return EVENPARITY;
    case Parity::Mark: return MARKPARITY;
    case Parity::Space: return SPACEPARITY;
    case Parity::None: break;
    }
    return NOPARITY;
}

BYTE StopBitsCode(StopBits stopBits)
{
    switch (stopBits) {
    case StopBits::OneAndHalf: return ONE5STOPBITS;
    case StopBits::Two: return TWOSTOPBITS;
    case StopBits::One: break;
    }
    return ONESTOPBIT;
}

DWORD RtsCode(RtsControl rts)
{
    switch (rts) {
    case RtsControl::Disable: return RTS_CONTROL_DISABLE;
    case RtsControl::Enable: return RTS_CONTROL_ENABLE;
    case RtsControl::Handshake: return RTS_CONTROL_HANDSHAKE;
    case RtsControl::Toggle: break;
    }
    return RTS_CONTROL_TOGGLE;
}

DWORD DtrCode(DtrControl dtr)
{
    switch (dtr) {
    case DtrControl::Disable: return DTR_CONTROL_DISABLE;
    case DtrControl::Handshake: return DTR_CONTROL_HANDSHAKE;
    case DtrControl::Enable: break;
    }
    return DTR_CONTROL_ENABLE;
}

// The settings' line as the driver's device control block; what the block
// held before and the settings do not say stays.
void FillDcb(DCB& dcb, const PortSettings& s)
{
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = DWORD(s.BaudRate);
    dcb.ByteSize = BYTE(s.DataBits);
    dcb.Parity = ParityCode(s.Parity);
    dcb.StopBits = StopBitsCode(s.StopBits);
    dcb.fBinary = TRUE;
    dcb.fParity = s.ParityCheck ? TRUE : FALSE;
    dcb.fOutxCtsFlow = s.OutCtsFlow ? TRUE : FALSE;
    dcb.fOutxDsrFlow = s.OutDsrFlow ? TRUE : FALSE;
    dcb.fDtrControl = DtrCode(s.Dtr);
    dcb.fDsrSensitivity = s.DsrSensitivity ? TRUE : FALSE;
    dcb.fTXContinueOnXoff = s.TxContinueOnXoff ? TRUE : FALSE;
    dcb.fOutX = s.XonXoffOut ? TRUE : FALSE;
    dcb.fInX = s.XonXoffIn ? TRUE : FALSE;
    dcb.fErrorChar = s.ParityReplace ? TRUE : FALSE;
    dcb.fNull = s.DiscardNull ? TRUE : FALSE;
    dcb.fRtsControl = RtsCode(s.Rts);
    // A line error must not stop every later read until it is cleared.
    dcb.fAbortOnError = FALSE;
    dcb.XonChar = s.XonChar;
    dcb.XoffChar = s.XoffChar;
    dcb.ErrorChar = s.ParityReplaceChar;
    dcb.EvtChar = s.EventChar;
}

COMMTIMEOUTS ToComm(const PortTimeouts& t)
{
    COMMTIMEOUTS c {};
    c.ReadIntervalTimeout = DWORD(t.ReadInterval);
    c.ReadTotalTimeoutMultiplier = DWORD(t.ReadTotalMultiplier);
    c.ReadTotalTimeoutConstant = DWORD(t.ReadTotalConstant);
    c.WriteTotalTimeoutMultiplier = DWORD(t.WriteTotalMultiplier);
    c.WriteTotalTimeoutConstant = DWORD(t.WriteTotalConstant);
    return c;
}

// The read time-outs of one read of n bytes, within what is left of the
// exchange's wait (end): a total beyond it, or none at all, becomes the rest
// of that wait; once it is over, the read takes what has come and returns.
PortTimeouts WithinExchange(PortTimeouts t, int n, std::chrono::steady_clock::time_point end)
{
    if (end == std::chrono::steady_clock::time_point::max())
        return t;
    const auto now = std::chrono::steady_clock::now();
    const qint64 left = end > now ? std::chrono::ceil<std::chrono::milliseconds>(end - now).count() : 0;
    const qint64 total = qint64(t.ReadTotalConstant) + qint64(t.ReadTotalMultiplier) * n;
    if (total > 0 && total <= left)
        return t;
    t.ReadTotalMultiplier = 0;
    if (left > 0) {
        t.ReadTotalConstant = int(std::min<qint64>(left, MaxPortTimeoutMs));
    } else {
        // The driver's "return at once with what is there".
        t.ReadInterval = int(MAXDWORD);
        t.ReadTotalConstant = 0;
    }
    return t;
}

// The line asked for, for a refusal: the driver takes it whole or not at all.
QString LineText(const PortSettings& s, const QString& parity)
{
    static const char* const stops[] = {"1 stop bit", "1.5 stop bits", "2 stop bits"};
    return QStringLiteral("%1 baud, %2 data bits, %3, %4")
        .arg(s.BaudRate)
        .arg(s.DataBits)
        .arg(parity, QLatin1String(stops[int(s.StopBits)]));
}
} // namespace

SerialPort::SerialPort(QObject* parent)
    : Port(parent)
{
    // The driver is asked now and then whether bytes wait and whether the
    // device is still there: nothing reads between exchanges.
    m_watch.setInterval(100);
    connect(&m_watch, &QTimer::timeout, this, &SerialPort::CheckDevicePresent);
}

SerialPort::~SerialPort()
{
    if (Connected())
        Close();
}

bool SerialPort::Connected() const
{
    return m_handle != nullptr;
}

void SerialPort::Open()
{
    if (Connected())
        return;
    const QString name = Settings().Port;
    const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(DevicePath(name).utf16()),
                                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // The driver lets one handle at a time: a port refused is a port
        // another program has open.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            throw PortError(PortErrorCode::Open, int(error), name + QStringLiteral(": ")
                                                                 + WinErrorReason(ERROR_SHARING_VIOLATION));
        throw PortError(PortErrorCode::Open, int(error), name);
    }
    m_handle = handle;
    m_lost = false;
    m_driverTimeouts.reset();
    m_toldWaiting = 0;
    ++m_openings;
    AskLowLatency();
    try {
        const PortSettings& s = Settings();
        if (!::SetupComm(handle, DWORD(s.InputBufferSize), DWORD(s.OutputBufferSize)))
            throw PortError(PortErrorCode::SetupComm, int(::GetLastError()));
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
    if (!Connected())
        return;
    m_watch.stop();
    m_manualRtsToggle = false;
    m_kernelRs485 = false;
    m_lowLatency = LowLatency::NotOffered;
    Drop();
}

void SerialPort::Drop()
{
    ::CloseHandle(Handle(m_handle));
    m_handle = nullptr;
    m_driverTimeouts.reset();
}

SerialPort::FlowControl SerialPort::FlowControlInUse() const
{
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (!Connected() || !::GetCommState(Handle(m_handle), &dcb))
        return FlowControlFor(Settings());
    if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE || dcb.fOutxCtsFlow)
        return FlowControl::Hardware;
    if (dcb.fOutX || dcb.fInX)
        return FlowControl::Software;
    return FlowControl::None;
}

void SerialPort::ApplySettings()
{
    const PortSettings& s = Settings();
    const HANDLE handle = Handle(m_handle);
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb))
        Failed(PortErrorCode::SetCommState, int(::GetLastError()));
    FillDcb(dcb, s);
    DWORD error = ::SetCommState(handle, &dcb) ? ERROR_SUCCESS : ::GetLastError();
    // Not every driver switches RTS itself (some USB adapters' do not): RTS
    // is then raised by hand around each write, as the toggle would.
    bool byHand = false;
    if (error != ERROR_SUCCESS && s.Rts == RtsControl::Toggle && !DeviceGone(error)) {
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        error = ::SetCommState(handle, &dcb) ? ERROR_SUCCESS : ::GetLastError();
        byHand = error == ERROR_SUCCESS;
    }
    if (error != ERROR_SUCCESS) {
        if (DeviceGone(error))
            Failed(PortErrorCode::SetCommState, int(error));
        throw PortError(PortErrorCode::SetCommState, int(error), LineText(s, ParityName(s.Parity)));
    }
    // Only where the device has an RTS line at all (a pseudo-terminal under
    // an emulated driver has none): switching nothing would only cost time.
    DWORD lines = 0;
    m_manualRtsToggle = byHand && ::GetCommModemStatus(handle, &lines);
    SetAllTimeouts();
}

void SerialPort::SetAllTimeouts()
{
    m_driverTimeouts.reset();
    SetReadTimeouts(Settings().Timeouts);
}

void SerialPort::SetReadTimeouts(const PortTimeouts& read)
{
    // The write time-outs stay the settings' own.
    PortTimeouts wanted = Settings().Timeouts;
    wanted.ReadInterval = read.ReadInterval;
    wanted.ReadTotalMultiplier = read.ReadTotalMultiplier;
    wanted.ReadTotalConstant = read.ReadTotalConstant;
    if (m_driverTimeouts == wanted)
        return;
    COMMTIMEOUTS timeouts = ToComm(wanted);
    m_driverTimeouts.reset();
    if (!::SetCommTimeouts(Handle(m_handle), &timeouts))
        Failed(PortErrorCode::SetCommTimeouts, int(::GetLastError()));
    m_driverTimeouts = wanted;
}

void SerialPort::Purge()
{
    // Every exchange begins here: its reads are bounded from now on.
    m_exchangeRead.ExchangeBegins();
    m_toldWaiting = 0;
    if (!Connected())
        throw PortError(PortErrorCode::PurgeComm, ERROR_INVALID_HANDLE);
    if (!::PurgeComm(Handle(m_handle), PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT))
        Failed(PortErrorCode::PurgeComm, int(::GetLastError()));
}

int SerialPort::Write(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    if (!Connected())
        throw PortError(PortErrorCode::WriteFile, ERROR_INVALID_HANDLE);
    const HANDLE handle = Handle(m_handle);
    if (m_manualRtsToggle)
        ::EscapeCommFunction(handle, SETRTS);
    DWORD written = 0;
    const bool done = ::WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
    const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
    if (m_manualRtsToggle) {
        // RTS drops once the last byte has left the line, not the queue.
        if (done)
            ::FlushFileBuffers(handle);
        ::EscapeCommFunction(handle, CLRRTS);
    }
    if (!done)
        Failed(PortErrorCode::WriteFile, int(error));
    // A timed-out write is over: the rest is not sent later.
    if (written < DWORD(bytes.size()))
        ::PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
    return int(written);
}

QByteArray SerialPort::ReadWithin(int n, const PortTimeouts& timeouts)
{
    QByteArray result;
    if (n <= 0)
        return result;
    if (!Connected())
        throw PortError(PortErrorCode::ReadFile, ERROR_INVALID_HANDLE);
    SetReadTimeouts(WithinExchange(timeouts, n, m_exchangeRead.End()));
    result.resize(n);
    DWORD got = 0;
    if (!::ReadFile(Handle(m_handle), result.data(), DWORD(n), &got, nullptr))
        Failed(PortErrorCode::ReadFile, int(::GetLastError()));
    result.resize(qsizetype(got));
    // What is left behind the read is told again at the next look.
    m_toldWaiting = 0;
    return result;
}

int SerialPort::BytesWaiting() const
{
    DWORD errors = 0;
    COMSTAT status {};
    if (!Connected() || !::ClearCommError(Handle(m_handle), &errors, &status))
        return 0;
    return int(std::min<DWORD>(status.cbInQue, 0x7FFFFFFF));
}

void SerialPort::CheckDevicePresent()
{
    if (!Connected())
        return;
    DWORD errors = 0;
    COMSTAT status {};
    if (!::ClearCommError(Handle(m_handle), &errors, &status)) {
        if (DeviceGone(::GetLastError()))
            PostLost();
        return;
    }
    // Bytes that came while nobody read, told once per new count.
    const int waiting = int(std::min<DWORD>(status.cbInQue, 0x7FFFFFFF));
    if (waiting > 0 && waiting != m_toldWaiting) {
        m_toldWaiting = waiting;
        emit BytesReceived(waiting);
    } else if (waiting == 0) {
        m_toldWaiting = 0;
    }
}

void SerialPort::Failed(PortErrorCode code, int error)
{
    // A device unplugged answers with these: the port is closed once the
    // operation is over, and the failure names the device and says how to
    // get it back.
    if (DeviceGone(DWORD(error))) {
        PostLost();
        throw PortError::ForDevice(PortErrorCode::DeviceGone, error, Settings().Port);
    }
    throw PortError(code, error);
}

namespace {
// A registry value as text; empty when missing or not text.
QString TextValue(HKEY key, const wchar_t* name)
{
    wchar_t data[256] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    return QString::fromWCharArray(data).trimmed();
}

QString DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property)
{
    wchar_t data[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(data),
                                             sizeof data - sizeof(wchar_t), nullptr)
        || type != REG_SZ)
        return {};
    return QString::fromWCharArray(data).trimmed();
}

// A USB device's instance ends in its serial number ("USB\VID_0403&
// PID_6001\A50285BI"); where the device has none, the system makes one up
// with "&" in it.
QString SerialNumberOf(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    wchar_t id[512] = {};
    if (!::SetupDiGetDeviceInstanceIdW(set, &device, id, DWORD(std::size(id) - 1), nullptr))
        return {};
    const QString instance = QString::fromWCharArray(id);
    const QString last = instance.section(QLatin1Char('\\'), -1);
    if (!instance.startsWith(QLatin1String("USB\\"), Qt::CaseInsensitive) || last.contains(QLatin1Char('&')))
        return {};
    return last;
}

// What the device manager knows of the ports present, by port name: the
// devices of the Ports class and those offering the COM port interface
// (a modem's port is of another class).
void AddDeviceDetails(std::map<QString, PortListing>& ports)
{
    static const GUID portsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    static const GUID comPortInterface
        = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};
    const struct { const GUID* Guid; DWORD Flags; } sets[] = {
        {&portsClass, DIGCF_PRESENT},
        {&comPortInterface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE},
    };
    for (const auto& which : sets) {
        const HDEVINFO set = ::SetupDiGetClassDevsW(which.Guid, nullptr, nullptr, which.Flags);
        if (set == INVALID_HANDLE_VALUE)
            continue;
        SP_DEVINFO_DATA device {};
        device.cbSize = sizeof device;
        for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
            const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            if (key == INVALID_HANDLE_VALUE)
                continue;
            const QString name = TextValue(key, L"PortName");
            ::RegCloseKey(key);
            const auto port = ports.find(name.toUpper());
            if (name.isEmpty() || port == ports.end() || !port->second.Description.isEmpty())
                continue;
            port->second.Description = DeviceProperty(set, device, SPDRP_FRIENDLYNAME);
            if (port->second.Description.isEmpty())
                port->second.Description = DeviceProperty(set, device, SPDRP_DEVICEDESC);
            port->second.Maker = DeviceProperty(set, device, SPDRP_MFG);
            port->second.SerialNumber = SerialNumberOf(set, device);
        }
        ::SetupDiDestroyDeviceInfoList(set);
    }
}
} // namespace

QStringList SerialPort::PortNames()
{
    // The serial ports present are the values of this key, their data the
    // port names ("COM3"); the value names are the drivers' own.
    QStringList names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256] = {};
        DWORD nameLength = DWORD(std::size(valueName));
        wchar_t data[256] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const QString name = QString::fromWCharArray(data).trimmed();
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    ::RegCloseKey(key);
    SortByName(names);
    return names;
}

QList<PortListing> SerialPort::PortList()
{
    std::map<QString, PortListing> byName;
    for (const QString& name : PortNames())
        byName[name.toUpper()].Name = name;
    AddDeviceDetails(byName);
    QList<PortListing> ports;
    for (const auto& [upper, port] : byName)
        ports.append(port);
    SortByName(ports);
    return ports;
}
