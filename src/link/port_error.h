#pragma once
// A failure of the operating system's serial interface. During an exchange
// the exchange engine turns it into a result (PortFailed) and keeps its text,
// so nothing above the command set catches it; opening, closing and setting
// up the port raise it to the window and the command line, which show their
// own message.
#include <QString>

#include <exception>
#include <string>

// The component's failure codes, and DeviceGone: the device went away under
// the port (an adapter unplugged).
enum class PortErrorCode {
    Open = 1, WriteFile, ReadFile, AsyncParameter, PurgeComm, AsyncMode, SetCommState,
    SetCommTimeouts, SetupComm, ClearCommError, GetCommModemStatus, EscapeCommFunction,
    TransmitCommChar, SetWhileOpen, EnumPorts, SaveSettings, LoadSettings, LinkRegistration,
    LedState, EventThread, WaitForEvent, RxBufHandler, Registry, DeviceGone
};

class PortError : public std::exception
{
public:
    // systemError: the operating system's error number; detail, when given,
    // says what the system refused, after its own reason text.
    PortError(PortErrorCode code, int systemError, const QString& detail = {});
    // The same for a failure of the device at `device` (its path): a device
    // gone is named with what to do, a device the user may not open says
    // which group gives access.
    static PortError ForDevice(PortErrorCode code, int systemError, const QString& device);
    // A device server's host name that the resolver does not know: an open
    // refused with the resolver's reason and no system error number (0).
    static PortError Unresolved(const QString& host, const QString& reason);

    PortErrorCode Code() const { return m_code; }
    int SystemError() const { return m_systemError; }
    // The message in the active language followed by the system's error
    // number: on Windows " (win error code: N)", elsewhere " (error code N:
    // reason)" with the system's own reason text; then what the user can do,
    // where the system's answer tells it.
    QString Text() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    PortError(PortErrorCode code, int systemError, const QString& detail, const QString& device);
    PortError(PortErrorCode code, const QString& text);

    PortErrorCode m_code;
    int m_systemError;
    QString m_text;
    std::string m_what;
};

// The message of a failure code in the active language (own messages, so
// a language file translates them).
QString PortErrorMessage(PortErrorCode code);

#ifdef Q_OS_WIN
// The system's reason for a Win32 error code, in the user's language.
QString WinErrorReason(unsigned long code);
#endif

// A device gone (an adapter unplugged), named with what to do: plug it
// back and open the port again.
QString DeviceGoneMessage(const QString& device);

// Who may use a device file: its owner, group and mode, and whether this
// process is in the group.
struct DeviceAccess
{
    bool Known = false; // the file could be looked at
    QString Owner;
    QString Group;
    unsigned Mode = 0; // the permission bits
    bool InGroup = false;
};
DeviceAccess DeviceAccessOf(const QString& device);

// What a user refused access to `device` can do: join the device's group
// and log in again, or, when the group would not help (the process is in it
// already, the group may not read and write, nothing is known), ask for
// access. `user` is the login name the advice names.
QString AccessAdvice(const QString& device, const DeviceAccess& access, const QString& user);
