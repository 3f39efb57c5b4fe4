#pragma once
// A failure of the operating system's serial interface. During an exchange
// the exchange engine turns it into a result (PortFailed) and keeps its text,
// so nothing above the command set catches it; opening, closing and setting
// up the port raise it to the window and the command line, which show their
// own message.
#include <QString>

#include <exception>
#include <string>

enum class PortErrorCode {
    Open = 1, WriteFile, ReadFile, AsyncParameter, PurgeComm, AsyncMode, SetCommState,
    SetCommTimeouts, SetupComm, ClearCommError, GetCommModemStatus, EscapeCommFunction,
    TransmitCommChar, SetWhileOpen, EnumPorts, SaveSettings, LoadSettings, LinkRegistration,
    LedState, EventThread, WaitForEvent, RxBufHandler, Registry
};

class PortError : public std::exception
{
public:
    // systemError: the operating system's error number; detail, when given,
    // says what the system refused, after its own reason text.
    PortError(PortErrorCode code, int systemError, const QString& detail = {});

    PortErrorCode Code() const { return m_code; }
    int SystemError() const { return m_systemError; }
    // The component message followed by the system's error number: on
    // Windows " (win error code: N)", elsewhere " (error code N: reason)"
    // with the system's own reason text.
    QString Text() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    PortErrorCode m_code;
    int m_systemError;
    QString m_text;
    std::string m_what;
};

QString PortErrorMessage(PortErrorCode code);
