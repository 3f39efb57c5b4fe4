#pragma once
// A failure of the operating system's serial interface. It ends the user
// action that caused it; the open and close actions show their own message.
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
    PortError(PortErrorCode code, int systemError);

    PortErrorCode Code() const { return m_code; }
    int SystemError() const { return m_systemError; }
    // The component message followed by " (win error code: N)".
    QString Text() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    PortErrorCode m_code;
    int m_systemError;
    QString m_text;
    std::string m_what;
};

QString PortErrorMessage(PortErrorCode code);
