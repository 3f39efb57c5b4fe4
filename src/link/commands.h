#pragma once
// The command set of the controller: what each operation sends, how the
// reply is read and what it returns. Every operation returns an
// ExchangeResult: Ok, a controller error code from the reply, or one of the
// tool's own codes (100 and up); ErrorText turns it into a message.
#include "link/frame.h"

#include <QString>

#include <functional>
#include <optional>

class ExchangeEngine;

// Message of a result. A result about a value (ValueTooLong) names the value
// the caller passes; a port failure (PortFailed) shows the system's reason
// the caller passes, and without it a general text.
QString ErrorText(ExchangeResult result, const QString& value = {});
// Dispenser status text by the units digit of a status byte.
QString StatusText(std::uint8_t status);

// The six-character value of a hose: on/off digit, a "0" when the address
// modulo 100 is below 10, the hundreds in front when above 99, then the
// address modulo 100 (address 5 on: "105"; address 120 off: "1020").
QString HoseConfigText(int address, bool on);
// Reads a hose value back: character 4 "1" for on, character 3 the hundreds,
// characters 5-6 the rest. 105 for an address of 0 or of 128 and more.
ExchangeResult ParseHoseConfig(const QString& value, std::uint8_t& address, bool& on);

// The outcome of the write password entry.
enum class PasswordEntry { Accepted, Cleared, TooLong, BadCharacter };

// Where the write password of the run stands: none entered; entered but no
// write has gone through with it yet; taken by the controller (a write with
// it succeeded). A password the controller refuses is forgotten.
enum class PasswordState { None, Entered, Accepted };

// The warning for a typed password that the entry refuses: S047 for more
// than 6 characters, S226 naming a character Windows-1251 lacks (it would go
// out as "?"); empty when the text is taken.
QString PasswordRefusal(const QString& text);

class DeviceCommands
{
public:
    explicit DeviceCommands(ExchangeEngine& engine);

    ExchangeEngine& Engine() const { return m_engine; }
    // The message of a result of this command set: ErrorText, with the
    // system's reason of the last port failure for PortFailed.
    QString ResultText(ExchangeResult result, const QString& value = {}) const;

    // The write password of this run: 0 to 6 characters, never stored.
    const QString& WritePassword() const { return m_writePassword; }
    // Takes a typed password: more than 6 characters, or a character the
    // code page lacks, is refused (PasswordRefusal) and changes nothing; the
    // empty text clears it.
    PasswordEntry EnterWritePassword(const QString& text);
    // Opens the password entry when a write finds no password; it calls
    // EnterWritePassword or leaves the password as it is.
    void SetPasswordPrompt(std::function<void()> prompt) { m_passwordPrompt = std::move(prompt); }
    const std::function<void()>& PasswordPrompt() const { return m_passwordPrompt; }
    // Where the run's password stands, and a handler told of every change
    // (the padlock of the window).
    PasswordState WritePasswordState() const { return m_passwordState; }
    void SetPasswordStateHandler(std::function<void()> handler) { m_passwordStateHandler = std::move(handler); }
    // The controller refused the run's password (14) and it was forgotten;
    // true until a password is entered again. The entry says so when it asks.
    bool PasswordRefused() const { return m_passwordRefused; }
    // The port was closed or opened anew, perhaps on another controller: a
    // password taken before counts as entered, not yet taken.
    void PasswordUnconfirmed();

    ExchangeResult ReadParamRaw(int address, int code, QString& value, bool direct);
    ExchangeResult ReadParam(int address, int code, QString& value, bool format, bool direct);
    // ReadParam with a text of the caller's in field 2 of the request (the
    // adapter channels take a request number there); ReadParam sends none,
    // that is "000000".
    ExchangeResult ReadParamSending(int address, int code, const QString& sent, QString& value, bool format,
                                    bool direct);
    // Writes with the password given, or with the run's password when none
    // is given (asking for one when the run has none: 16 if still none).
    // When the controller refuses the run's password (14) it is forgotten,
    // asked for once more and the write tried once again with the new one;
    // a password given to the call is never forgotten nor asked again.
    ExchangeResult WriteParam(int address, int code, const QString& value, const QString& password,
                              bool direct, bool zeroEcho);
    ExchangeResult ReadParamInfo(int code, QString& info);
    ExchangeResult ReadTotalizer(int address, bool acceptInvalid, QString& text, std::uint8_t& status);
    // The same, with the counter in hundredths of a litre when the reply
    // holds one: exactly 8 hexadecimal digits, not -1 (also for result 18).
    ExchangeResult ReadTotalizer(int address, bool acceptInvalid, QString& text, std::uint8_t& status,
                                 std::optional<qint32>& counter);
    ExchangeResult TestLink(int address, bool& link, bool& nozzleInPlace, int& statusDigit);

    ExchangeResult ReadSideHoseCount(int side, std::uint8_t& count);
    ExchangeResult ReadSideNewHoseCount(int side, std::uint8_t& count);
    ExchangeResult WriteSideHoseCount(int side, int count);
    ExchangeResult ApplySideHoseCounts(int address);
    ExchangeResult ReadSideAddress(int side, std::uint8_t& address);
    ExchangeResult WriteSideAddress(int side, int address);
    ExchangeResult ReadHoseConfig(int hose, std::uint8_t& address, bool& on);
    ExchangeResult WriteHoseConfig(int hose, int address, bool on);

    // Called with the command state after each state request while a
    // dispenser command runs (the face may serve its events there); setting
    // cancel stops the wait and interrupts the command.
    using CommandProgress = std::function<void(int state, bool& cancel)>;
    ExchangeResult RequestCommandStatus(int address, int& state);
    ExchangeResult InterruptCommand(int address, int& state);
    ExchangeResult SendDispenserCommand(int address, int commandCode, const QByteArray& field1,
                                        const QByteArray& field2, const QByteArray& field3,
                                        bool skipStatusCheck, const CommandProgress& progress,
                                        QByteArray& request);
    ExchangeResult SendLightCommand(int address, char group, bool on, bool skipStatusCheck,
                                    const CommandProgress& progress);
    // The fixed frame that switches the controller into interface-conversion
    // mode; no reply is awaited.
    ExchangeResult SendInterfaceModeCommand();

private:
    bool PortOpen() const;
    // The password frame and the write itself, with the password given.
    ExchangeResult WriteWithPassword(int address, int code, const QByteArray& value, const QString& password,
                                     bool direct, bool zeroEcho);
    void SetPasswordState(PasswordState state);
    // One request with field 3 "00", its reply awaited and validated.
    ExchangeResult Request(int address, char command, const QByteArray& field1, const QByteArray& field2,
                           const QByteArray& field4, ReplyFields& reply);
    // A ":" request without a command of its own (status 00, interrupt 99):
    // the command state is the units digit of the reply's status.
    ExchangeResult CommandStateRequest(int address, int message, const QByteArray& commandCode, int& state);

    ExchangeEngine& m_engine;
    QString m_writePassword;
    std::function<void()> m_passwordPrompt;
    PasswordState m_passwordState = PasswordState::None;
    std::function<void()> m_passwordStateHandler;
    bool m_passwordRefused = false;
};
