/*
 * Builds the 23-byte request frames and takes replies apart. BuildFrame pads fields 1 and 2,
 * frames everything between SOH, STX and ETX and closes it with CalcCheck's XOR. ParseReply checks
 * the length, check character, address and command before cutting out the fields.
 */
#include "link/frame.h"

QByteArray AddrToChars(std::uint8_t address)
{
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    QByteArray chars(2, '0');
    // The high nibble is written as '0' plus its value, not as a hexadecimal digit: address 0xA5
    // gives ':' then '5'.
    chars[0] = char('0' + (address >> 4));
    chars[1] = HexDigits[address & 0x0F];
    return chars;
}

std::uint8_t CharsToAddr(char high, char low)
{
    const int lowCode = static_cast<unsigned char>(low);
    // Codes less than ten above '0' count as digits, the rest lose 0x37: 'A' (0x41) gives 10.
    const int lowValue = lowCode - 0x30 < 10 ? lowCode - 0x30 : lowCode - 0x37;
    return std::uint8_t((static_cast<unsigned char>(high) - 0x30) * 16 + lowValue);
}

QByteArray PadLeft6(const QByteArray& text)
{
    if (text.size() > 6)
        return {};
    return QByteArray(6 - text.size(), '0') + text;
}

char CalcCheck(const QByteArray& frame)
{
    char check = 0;
    // Starting at index 1 leaves SOH out; BuildFrame calls this before appending the check, so the
    // XOR runs through ETX.
    for (qsizetype i = 1; i < frame.size(); ++i)
        check ^= frame[i];
    return check;
}

QByteArray BuildFrame(std::uint8_t address, char command, const QByteArray& field1,
                      const QByteArray& field2, const QByteArray& field3,
                      const QByteArray& field4)
{
    const QByteArray padded1 = PadLeft6(field1);
    const QByteArray padded2 = PadLeft6(field2);
    if (padded1.isEmpty() || padded2.isEmpty())
        return {};
    QByteArray frame;
    frame.reserve(FrameLength);
    frame += Soh;
    frame += AddrToChars(address);
    frame += command;
    frame += Stx;
    frame += padded1;
    frame += padded2;
    frame += field3;
    frame += field4;
    frame += Etx;
    frame += CalcCheck(frame);
    return frame;
}

namespace {
// Two decimal digits; anything else (letters, signs, blanks) is unreadable.
bool ReadTwoDigits(const char* p, std::uint8_t& value)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return false;
    value = std::uint8_t((p[0] - '0') * 10 + (p[1] - '0'));
    return true;
}
} // namespace

ExchangeResult ParseReply(const QByteArray& reply, std::uint8_t expectedAddress,
                          char expectedCommand, ReplyFields& fields)
{
    // The exchange engine delivers complete replies only; anything shorter
    // cannot be cut into fields.
    if (reply.size() < FrameLength)
        return Results::BadReply;
    // The last byte is checked against the XOR of everything before it, so a reply longer than a
    // frame is checked to its end while its fields are cut at fixed offsets.
    if (CalcCheck(reply.left(reply.size() - 1)) != reply.back())
        return Results::BadCheck;
    if (CharsToAddr(reply[1], reply[2]) != expectedAddress || reply[3] != expectedCommand)
        return Results::BadReply;
    ReplyFields parsed;
    parsed.Field1 = reply.mid(5, 6);
    parsed.Field2 = reply.mid(11, 6);
    if (!ReadTwoDigits(reply.constData() + 17, parsed.ErrorCode)
        || !ReadTwoDigits(reply.constData() + 19, parsed.StatusCode))
        return Results::BadReply;
    // fields is left untouched on every failure; only a fully valid reply overwrites it.
    fields = parsed;
    return Results::Ok;
}
