/*
 * Builds controller request frames and reads their replies over an ExchangeEngine. DeviceCommands
 * turns parameter reads and writes, totalizer reads, link tests and dispenser commands into
 * frames, exchanges them, and maps each reply to an ExchangeResult. Every write sends a password
 * frame (code 500) to the same address before its 'B' frame. The object keeps the run's write
 * password, its state and the prompt and state callbacks between calls. Free functions turn
 * results and status codes into message text, and pack or parse the hose configuration value.
 */
#include "link/commands.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/text1251.h"
#include "link/exchange.h"
#include "link/port.h"
#include "params/param_catalogue.h"
#include "params/param_values.h"

#include <QLocale>

#include <algorithm>

namespace {
// The form that field 1 of a reply is compared against byte for byte: the code's decimal digits
// passed through PadLeft6.
QByteArray Code6(int code)
{
    return PadLeft6(QByteArray::number(code));
}

// Whole number of a reply value; -1 when it is not digits.
int ValueNumber(const QString& value)
{
    bool ok = false;
    // Blanks around the digits are ignored, and a negative number also gives -1. For example, " 12
    // " gives 12, while "-3" and "1A" give -1.
    const int number = value.trimmed().toInt(&ok);
    return ok && number >= 0 ? number : -1;
}

// The "E" frame of the interface-conversion mode: address "00", command "3",
// all four fields "E", check character "2".
QByteArray InterfaceModeFrame()
{
    QByteArray frame;
    frame += Soh;
    frame += "003";
    frame += Stx;
    frame += QByteArray(16, 'E');
    frame += Etx;
    // CalcCheck is given everything from SOH through ETX, so the check covers the whole frame
    // before it.
    frame += CalcCheck(frame);
    return frame;
}
} // namespace

QString ErrorText(ExchangeResult result, const QString& value)
{
    // A port failure shows the system's reason when one is given, and a stock message otherwise.
    if (result == Results::PortFailed)
        return value.isEmpty() ? OwnMessage(680) : value;
    if (result == Results::ReadinessUnconfirmed)
        return OwnMessage(308);
    if (result == Results::FileUnreadable)
        return OwnMessage(681);
    if (result == Results::FileNotWritten)
        return OwnMessage(604);
    if (result == Results::DataRefused)
        return OwnMessage(682);
    if (result == Results::DeviceReport)
        return LangString(198);
    if (result == ValueTooLong) {
        const QString text = FormatMessage(OwnMessage(225), value);
        // With an empty value, simplified removes the doubled blank that the empty placeholder
        // leaves in the text.
        return value.isEmpty() ? text.simplified() : text;
    }
    // The remaining results are looked up by their numeric code in this table. A code not listed
    // falls through to the generic text followed by the number.
    struct Row { int Result; int Message; };
    static constexpr Row rows[] = {
        {0, 100},   {2, 101},   {10, 102},  {11, 103},  {12, 104},  {13, 105},  {14, 106},
        {15, 107},  {16, 108},  {17, 109},  {18, 110},  {100, 111}, {101, 112}, {102, 113},
        {103, 114}, {104, 115}, {105, 116}, {106, 117}, {107, 218}, {200, 210}, {201, 211},
        {202, 212}, {203, 213},
    };
    if (result == Results::NoAnswer) {
        // "< нет ответа >" without its first and last character, trimmed.
        const QString text = LangString(223);
        return text.mid(1, text.size() - 2).trimmed();
    }
    for (const Row& row : rows)
        if (row.Result == ResultCode(result))
            return LangString(row.Message);
    return LangString(118) + QLatin1Char(' ') + QString::number(ResultCode(result));
}

QString DeviceCommands::ResultText(ExchangeResult result, const QString& value) const
{
    // For a port failure, the engine's recorded reason replaces the value passed in.
    return ErrorText(result, result == Results::PortFailed ? m_engine.PortFailure() : value);
}

QString StatusText(std::uint8_t status)
{
    // Only the last digit picks the message. For example, status 43 uses index 3 and gives message
    // 120. Digits 0 and 2 hold no message and give the generic text with the whole status number.
    static constexpr int messages[10] = {0, 119, 0, 120, 121, 122, 123, 124, 125, 126};
    const int message = messages[status % 10];
    if (message == 0)
        return LangString(127) + QLatin1Char(' ') + QString::number(status);
    return LangString(message);
}

QString HoseConfigText(int address, bool on)
{
    // Examples: address 5 switched on gives "1", then "0", then "5", which is "105". Address 123
    // switched off gives "0", then "1" is prepended, then "23" is appended, which is "1023".
    QString value = on ? QStringLiteral("1") : QStringLiteral("0");
    if (address % 100 < 10)
        value += QLatin1Char('0');
    if (address > 99)
        value.prepend(QString::number(address / 100));
    return value + QString::number(address % 100);
}

ExchangeResult ParseHoseConfig(const QString& value, std::uint8_t& address, bool& on)
{
    address = 255;
    // The value is padded to six on the left, so position 2 is the hundreds digit, 3 the on flag
    // and 4-5 the rest. "1023" becomes "001023": off, address 123. "105" becomes "000105": on,
    // address 5.
    const QString text = value.rightJustified(6, QLatin1Char('0'));
    on = text[3] == QLatin1Char('1');
    const int hundreds = text[2].isDigit() ? text[2].digitValue() : 0;
    const bool restIsNumber = text[4].isDigit() && text[5].isDigit();
    // If the last two characters are not digits, the sum comes to exactly 255 and is refused
    // below. The address stays 255 on every failure.
    const int number = hundreds * 100 + (restIsNumber ? text.mid(4, 2).toInt() : 255 - hundreds * 100);
    if (number == 0 || number >= 128)
        return Results::BadData;
    address = std::uint8_t(number);
    return Results::Ok;
}

DeviceCommands::DeviceCommands(ExchangeEngine& engine)
    : m_engine(engine)
{
}

ExchangeResult DeviceCommands::Request(int address, char command, const QByteArray& field1,
                                       const QByteArray& field2, const QByteArray& field4, ReplyFields& reply)
{
    // Field 3 is always "00". Exchange leaves the reply in frame, and ParseReply then checks it
    // against the address and command that were sent.
    QByteArray frame = BuildFrame(std::uint8_t(address), command, field1, field2, "00", field4);
    if (const ExchangeResult r = m_engine.Exchange(frame, true); r != Results::Ok)
        return r;
    return ParseReply(frame, std::uint8_t(address), command, reply);
}

bool DeviceCommands::PortOpen() const
{
    return m_engine.LinkPort().Connected();
}

QString PasswordRefusal(const QString& text)
{
    // An empty result means the text can be used. It must be six characters or fewer, and all of
    // them must exist in Windows-1251.
    if (text.size() > 6)
        return LangString(47);
    const QString character = FirstCharNotIn1251(text);
    if (!character.isEmpty())
        return FormatMessage(OwnMessage(226), character);
    return {};
}

PasswordEntry DeviceCommands::EnterWritePassword(const QString& text)
{
    if (text.size() > 6)
        return PasswordEntry::TooLong;
    if (!FirstCharNotIn1251(text).isEmpty())
        return PasswordEntry::BadCharacter;
    // The very password the controller took stays taken.
    const bool same = text == m_writePassword;
    // Taking a new password also clears the refused flag. An empty text sets None. A different
    // password, or one entered while the state was None, sets Entered. Retyping the current
    // password leaves Accepted as it was.
    m_writePassword = text;
    m_passwordRefused = false;
    if (text.isEmpty())
        SetPasswordState(PasswordState::None);
    else if (!same || m_passwordState == PasswordState::None)
        SetPasswordState(PasswordState::Entered);
    return text.isEmpty() ? PasswordEntry::Cleared : PasswordEntry::Accepted;
}

void DeviceCommands::PasswordUnconfirmed()
{
    // Only Accepted is moved back to Entered. None and Entered stay.
    if (m_passwordState == PasswordState::Accepted)
        SetPasswordState(PasswordState::Entered);
}

void DeviceCommands::SetPasswordState(PasswordState state)
{
    // The handler runs only on a real change, so repeated calls with the same state stay silent.
    if (state == m_passwordState)
        return;
    m_passwordState = state;
    if (m_passwordStateHandler)
        m_passwordStateHandler();
}

ExchangeResult DeviceCommands::ReadParamRaw(int address, int code, QString& value, bool direct)
{
    const int to = ParamAddress(direct, code, address, address);
    ReplyFields reply;
    // The value goes out in field 2 and is replaced by the reply's field 2. Callers therefore set
    // it to what is to be sent before each call.
    if (const ExchangeResult r = Request(to, 'A', QByteArray::number(code), ToCp1251(value), "00", reply);
        r != Results::Ok)
        return r;
    // A reply for another code is BadReply, checked before the error code. A nonzero error code is
    // mapped by ResultFromCode.
    if (reply.Field1 != Code6(code))
        return Results::BadReply;
    if (reply.ErrorCode != 0)
        return ResultFromCode(reply.ErrorCode);
    value = FromCp1251(reply.Field2);
    return Results::Ok;
}

ExchangeResult DeviceCommands::ReadParam(int address, int code, QString& value, bool format, bool direct)
{
    return ReadParamSending(address, code, QString(), value, format, direct);
}

ExchangeResult DeviceCommands::ReadParamSending(int address, int code, const QString& sent, QString& value,
                                                bool format, bool direct)
{
    // Nothing is sent and nothing is logged while the port is closed.
    if (!PortOpen())
        return Results::PortClosed;
    m_engine.LogHeader(97);
    value = sent;
    ExchangeResult r = ReadParamRaw(address, code, value, direct);
    if (r == Results::NoReply && code < 5) {
        // A hose that did not answer is asked for the code at the
        // controller's own address. Only a value counts from there: that
        // address lacking the code (or refusing it) says nothing of the hose,
        // whose silence stays the row's failure, not "no such parameter".
        value = sent;
        const ExchangeResult again = ReadParamRaw(0, code, value, false);
        if (again == Results::Ok || again >= Results::PortClosed)
            r = again;
    }
    // A controller that lacks code 47 is asked for code 26 at the same address. WriteWithPassword
    // makes the same substitution.
    if (r == Results::NoSuchParameter && code == 47) {
        value = sent;
        r = ReadParamRaw(address, 26, value, false);
    }
    if (r != Results::Ok) {
        value.clear();
        return r;
    }
    if (format)
        value = ParamDisplayText(code, value);
    // A value that comes out empty, raw or formatted, counts as BadData rather than Ok.
    return value.isEmpty() ? Results::BadData : Results::Ok;
}

ExchangeResult DeviceCommands::WriteParam(int address, int code, const QString& value,
                                          const QString& password, bool direct, bool zeroEcho)
{
    if (!PortOpen())
        return Results::PortClosed;
    if (value.size() > 6)
        return ValueTooLong; // it would not fit field 2; nothing goes out, no password is asked
    // An empty password argument means the run's password is used. Only that path prompts again
    // after a refusal and changes the password state. An explicit password returns the first
    // result as it is.
    const bool runPassword = password.isEmpty();
    QString usedPassword = runPassword ? m_writePassword : password;
    // The prompt callback may fill m_writePassword. If it stays empty, the write ends with
    // NoPassword and nothing is sent.
    if (usedPassword.isEmpty()) {
        if (m_passwordPrompt)
            m_passwordPrompt();
        usedPassword = m_writePassword;
    }
    if (usedPassword.isEmpty())
        return Results::NoPassword;
    const QByteArray valueBytes = ToCp1251(value);
    ExchangeResult r = WriteWithPassword(address, code, valueBytes, usedPassword, direct, zeroEcho);
    if (!runPassword)
        return r;
    // A refused password of the run is not kept: every later write would
    // fail the same way. It is asked for once more, and this write tried
    // once more with the new one.
    const auto forgetRefused = [this] {
        m_writePassword.clear();
        m_passwordRefused = true;
        SetPasswordState(PasswordState::None);
    };
    // On the first refusal the password is forgotten and asked for again, and the write is tried a
    // second time. A second refusal forgets that one too, so at most two attempts are made.
    if (r == Results::WrongPassword) {
        forgetRefused();
        if (m_passwordPrompt)
            m_passwordPrompt();
        if (m_writePassword.isEmpty())
            return r;
        usedPassword = m_writePassword;
        r = WriteWithPassword(address, code, valueBytes, usedPassword, direct, zeroEcho);
        if (r == Results::WrongPassword)
            forgetRefused();
    }
    // A write of the password parameter leaves the controller asking for
    // the value written, which is taken only once it is entered.
    const bool passwordChanged = code == PasswordCode && PadLeft6(valueBytes) != PadLeft6(ToCp1251(usedPassword));
    // Accepted is set only when the write succeeded with the run's current password and did not
    // put a different password into the password parameter.
    if (r == Results::Ok && usedPassword == m_writePassword && !passwordChanged)
        SetPasswordState(PasswordState::Accepted);
    return r;
}

ExchangeResult DeviceCommands::WriteWithPassword(int address, int code, const QByteArray& valueBytes,
                                                 const QString& usedPassword, bool direct, bool zeroEcho)
{
    // Chosen once: when 47 is written again as 26 it goes where 47 went.
    const int firstAddress = ParamAddress(direct, code, address, address);
    int writeCode = code;
    // The loop runs at most twice. It goes round again only when 47 is unknown, and then it
    // retries as 26.
    for (;;) {
        int to = firstAddress;
        m_engine.LogHeader(98);
        QByteArray passwordFrame = BuildFrame(std::uint8_t(to), 'A', "500", ToCp1251(usedPassword), "00", "00");
        // Only the exchange result of the password frame is checked. Its reply is not parsed.
        if (const ExchangeResult r = m_engine.Exchange(passwordFrame, true); r != Results::Ok)
            return r;

        m_engine.LogHeader(99);
        const QByteArray request = BuildFrame(std::uint8_t(to), 'B', QByteArray::number(writeCode), valueBytes, "00", "00");
        QByteArray frame = request;
        ExchangeResult r = m_engine.Exchange(frame, true);
        // A hose code below 5 that gets no answer is written once more at address 0, the same
        // fallback that ReadParamSending uses for reads.
        if (r == Results::NoReply && writeCode < 5) {
            to = 0;
            frame = BuildFrame(0, 'B', QByteArray::number(writeCode), valueBytes, "00", "00");
            r = m_engine.Exchange(frame, true);
        }
        if (r != Results::Ok)
            return r;
        ReplyFields reply;
        // The reply is checked against the address that was actually asked, either the first one
        // or 0.
        r = ParseReply(frame, std::uint8_t(to), 'B', reply);
        if (r == Results::Ok && ResultFromCode(reply.ErrorCode) == Results::NoSuchParameter && writeCode == 47) {
            writeCode = 26; // the controller knows the parameter by its older number
            continue;
        }
        if (r != Results::Ok)
            return r;
        // A reply that names another code means the write did not land, so the result is
        // WriteIncomplete rather than BadReply.
        if (reply.Field1 != Code6(writeCode))
            return Results::WriteIncomplete;
        if (reply.ErrorCode != 0)
            return ResultFromCode(reply.ErrorCode);
        // Codes 151-156 written with zeroEcho must echo "000000". Any other write must echo its
        // own value through PadLeft6; for example, writing "5" expects PadLeft6 of "5".
        const QByteArray expectedEcho =
            zeroEcho && writeCode >= 151 && writeCode <= 156 ? QByteArray("000000") : PadLeft6(valueBytes);
        return reply.Field2 == expectedEcho ? Results::Ok : Results::WriteIncomplete;
    }
}

ExchangeResult DeviceCommands::ReadParamInfo(int code, QString& info)
{
    m_engine.LogHeader(219);
    ReplyFields reply;
    // Always asked of address 0 with command 'C'. Only the first four characters of field 1 are
    // taken as the info.
    if (const ExchangeResult r = Request(0, 'C', QByteArray::number(code), "000000", "00", reply); r != Results::Ok)
        return r;
    if (reply.ErrorCode != 0)
        return ResultFromCode(reply.ErrorCode);
    info = FromCp1251(reply.Field1.left(4));
    return Results::Ok;
}

ExchangeResult DeviceCommands::ReadTotalizer(int address, bool acceptInvalid, QString& text, std::uint8_t& status)
{
    std::optional<qint32> counter;
    return ReadTotalizer(address, acceptInvalid, text, status, counter);
}

ExchangeResult DeviceCommands::ReadTotalizer(int address, bool acceptInvalid, QString& text, std::uint8_t& status,
                                             std::optional<qint32>& counter)
{
    // The counter is cleared first, so any failure leaves it empty.
    counter.reset();
    m_engine.LogHeader(94);
    ReplyFields reply;
    if (const ExchangeResult r = Request(address, '3', "000000", "000000", "18", reply); r != Results::Ok)
        return r;
    if (reply.ErrorCode != 0)
        return ResultFromCode(reply.ErrorCode);
    status = reply.StatusCode;
    text = FromCp1251(reply.Field2);
    ExchangeResult result = Results::Ok;
    // Field 1 starting with 'E' marks a valid totalizer. Without it, the result is
    // TotalizerInvalid, and the reading goes on only when acceptInvalid is set.
    if (!reply.Field1.startsWith('E')) {
        result = Results::TotalizerInvalid; // the controller holds no valid totalizer
        if (!acceptInvalid)
            return result;
    }
    // Exactly eight hexadecimal digits: no sign, blank or "0x" is a counter.
    const QByteArray hex = reply.Field1.right(2) + reply.Field2;
    const bool allHex = hex.size() == 8 && std::all_of(hex.begin(), hex.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
    // "FFFFFFFF" also gives -1 here, so it is handled like text that is not a counter.
    const qint32 value = allHex ? qint32(hex.toUInt(nullptr, 16)) : -1;
    if (value == -1)
        return result == Results::TotalizerInvalid ? result : Results::BadData;
    counter = value;
    // Hundredths of a litre, shown with the system's decimal separator.
    text = QLocale::system().toString(value / 100.0, 'f', 2);
    // Without its group separator, 12345.67 is shown as 12345.67 and not with a thousands mark.
    text.remove(QLocale::system().groupSeparator());
    return result;
}

ExchangeResult DeviceCommands::TestLink(int address, bool& link, bool& nozzleInPlace, int& statusDigit)
{
    m_engine.LogHeader(95);
    ReplyFields reply;
    if (const ExchangeResult r = Request(address, 'T', "000000", "000000", "00", reply); r != Results::Ok)
        return r;
    if (reply.ErrorCode != 0)
        return ResultFromCode(reply.ErrorCode);
    // The tens digit of the status holds two flags: 2 set means no link, and 1 set means the
    // nozzle is out. Status 21 gives no link, nozzle in place and digit 1.
    const int tens = reply.StatusCode / 10;
    link = (tens & 2) == 0;
    nozzleInPlace = (tens & 1) == 0;
    statusDigit = reply.StatusCode % 10;
    return Results::Ok;
}

namespace {
// A hose count as the controller reports it: 0..8, else 105; 255 when the
// value is not a number or the exchange failed.
ExchangeResult CountFromValue(ExchangeResult r, const QString& value, std::uint8_t& count)
{
    // Examples: "3" gives 3 and Ok, "12" gives 12 and BadData, and "300" or "x" give 255 and
    // BadData.
    count = 255;
    if (r != Results::Ok)
        return r;
    const int number = ValueNumber(value);
    count = std::uint8_t(number < 0 || number > 255 ? 255 : number);
    return count <= 8 ? Results::Ok : Results::BadData;
}
} // namespace

ExchangeResult DeviceCommands::ReadSideHoseCount(int side, std::uint8_t& count)
{
    if (!PortOpen())
        return Results::PortClosed;
    m_engine.LogHeader(128);
    QString value;
    // Code 27 is read at the side's own address. ReadSideNewHoseCount reads code 28 the same way,
    // and WriteSideHoseCount writes it.
    return CountFromValue(ReadParamRaw(side, 27, value, false), value, count);
}

ExchangeResult DeviceCommands::ReadSideNewHoseCount(int side, std::uint8_t& count)
{
    if (!PortOpen())
        return Results::PortClosed;
    m_engine.LogHeader(129);
    QString value;
    return CountFromValue(ReadParamRaw(side, 28, value, false), value, count);
}

ExchangeResult DeviceCommands::WriteSideHoseCount(int side, int count)
{
    if (!PortOpen())
        return Results::PortClosed;
    m_engine.LogHeader(130);
    return WriteParam(side, 28, QString::number(count), QString(), false, false);
}

ExchangeResult DeviceCommands::ApplySideHoseCounts(int address)
{
    if (!PortOpen())
        return Results::PortClosed;
    m_engine.LogHeader(131);
    // The value "0" is written to code 29 at the given address, with the run's password.
    return WriteParam(address, 29, QStringLiteral("0"), QString(), false, false);
}

ExchangeResult DeviceCommands::ReadSideAddress(int side, std::uint8_t& address)
{
    address = 255;
    if (!PortOpen())
        return Results::PortClosed;
    m_engine.LogHeader(132);
    QString value;
    // Code 200 plus the side, always at address 0. Only 1-99 or 255 are accepted.
    if (const ExchangeResult r = ReadParamRaw(0, 200 + side, value, false); r != Results::Ok)
        return r;
    const int number = ValueNumber(value);
    if (!((number >= 1 && number <= 99) || number == 255))
        return Results::BadData;
    address = std::uint8_t(number);
    return Results::Ok;
}

ExchangeResult DeviceCommands::WriteSideAddress(int side, int address)
{
    if (!PortOpen())
        return Results::PortClosed;
    m_engine.LogHeader(133);
    return WriteParam(0, 200 + side, QString::number(address), QString(), false, false);
}

ExchangeResult DeviceCommands::ReadHoseConfig(int hose, std::uint8_t& address, bool& on)
{
    address = 255;
    if (!PortOpen())
        return Results::PortClosed;
    m_engine.LogHeader(134);
    QString value;
    // Code 100 plus the hose, at address 0. The value is decoded by ParseHoseConfig and written
    // back with HoseConfigText.
    if (const ExchangeResult r = ReadParamRaw(0, 100 + hose, value, false); r != Results::Ok)
        return r;
    return ParseHoseConfig(value, address, on);
}

ExchangeResult DeviceCommands::WriteHoseConfig(int hose, int address, bool on)
{
    if (!PortOpen())
        return Results::PortClosed;
    m_engine.LogHeader(135);
    return WriteParam(0, 100 + hose, HoseConfigText(address, on), QString(), false, false);
}

ExchangeResult DeviceCommands::CommandStateRequest(int address, int message, const QByteArray& commandCode, int& state)
{
    m_engine.LogHeader(LangString(message));
    ReplyFields reply;
    if (const ExchangeResult r = Request(address, ':', "0", "0", commandCode, reply); r != Results::Ok)
        return r;
    // Only the last digit of the status is the command state. The reply's error code is not
    // consulted here.
    state = reply.StatusCode % 10;
    return Results::Ok;
}

ExchangeResult DeviceCommands::RequestCommandStatus(int address, int& state)
{
    return CommandStateRequest(address, 214, "00", state);
}

ExchangeResult DeviceCommands::InterruptCommand(int address, int& state)
{
    return CommandStateRequest(address, 215, "99", state);
}

ExchangeResult DeviceCommands::SendDispenserCommand(int address, int commandCode, const QByteArray& field1,
                                                    const QByteArray& field2, const QByteArray& field3,
                                                    bool skipStatusCheck, const CommandProgress& progress,
                                                    QByteArray& request)
{
    int state = 0;
    // Unless told to skip, a command still running at the dispenser (state 1) stops this one
    // before anything is sent.
    if (!skipStatusCheck) {
        if (const ExchangeResult r = RequestCommandStatus(address, state); r != Results::Ok)
            return r;
        if (state == 1)
            return Results::NotReady; // the previous command still runs
    }
    QByteArray field4;
    // Field 4 takes the last two decimal digits of the command code. For example, 2 gives "02" and
    // 123 gives "23".
    field4 += char('0' + commandCode / 10 % 10);
    field4 += char('0' + commandCode % 10);
    QByteArray frame = BuildFrame(std::uint8_t(address), ':', field1, field2, field3, field4);
    request = frame;
    m_engine.LogHeader(216);
    if (const ExchangeResult r = m_engine.Exchange(frame, true); r != Results::Ok)
        return r;
    ReplyFields reply;
    if (const ExchangeResult r = ParseReply(frame, std::uint8_t(address), ':', reply); r != Results::Ok)
        return r;
    state = reply.StatusCode % 10;
    bool cancelled = false;
    ExchangeResult last = Results::Ok;
    // The state is polled until it leaves 1, a poll fails, or the progress callback sets
    // cancelled. With no callback, only the state or a failure ends the loop.
    while (last == Results::Ok && state == 1 && !cancelled) {
        last = RequestCommandStatus(address, state);
        if (progress)
            progress(state, cancelled);
    }
    // The port gone while the command was followed is that failure, not
    // the state last seen: nothing more can be learnt or interrupted.
    if (Results::LinkLost(last))
        return last;
    // A poll that failed without losing the link reports the last state seen as the result.
    if (last != Results::Ok)
        return Results::CommandStateOf(state);
    if (!cancelled)
        // A command that ended with an error (or was cancelled at the
        // dispenser) is no success: its state is the result.
        return state == 3 ? Results::CommandStateOf(3) : Results::Ok;
    // A cancel that came after the command had already ended is plain Cancelled. A command still
    // running is interrupted, and its resulting state is returned.
    if (state != 1)
        return Results::Cancelled;
    if (const ExchangeResult r = InterruptCommand(address, state); r != Results::Ok)
        return r;
    return Results::CommandStateOf(state);
}

ExchangeResult DeviceCommands::SendLightCommand(int address, char group, bool on, bool skipStatusCheck,
                                                const CommandProgress& progress)
{
    QByteArray request;
    // Command code 2, with the group in field 1 and a byte of 1 or 0 in field 2. The request frame
    // is built but not passed back to the caller.
    return SendDispenserCommand(address, 2, QByteArray(1, group), QByteArray(1, on ? '\x01' : '\x00'), "00",
                                skipStatusCheck, progress, request);
}

ExchangeResult DeviceCommands::SendInterfaceModeCommand()
{
    // The fixed frame is exchanged with false where every other request passes true, and its reply
    // is not parsed.
    QByteArray frame = InterfaceModeFrame();
    return m_engine.Exchange(frame, false);
}
