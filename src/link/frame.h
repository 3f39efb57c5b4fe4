#pragma once
// The 23-byte frame shared by requests and replies:
//   SOH, address (2), command, STX, field 1 (6), field 2 (6), field 3 (2),
//   field 4 (2), ETX, check character (XOR of everything after SOH up to ETX).
// Frames are byte strings; the fields carry Windows-1251 text.
#include "link/result.h"

#include <QByteArray>

#include <cstdint>

inline constexpr char Soh = 0x01;
inline constexpr char Stx = 0x02;
inline constexpr char Etx = 0x03;
inline constexpr int FrameLength = 23;

// Address byte as two characters: '0' + high nibble, then the low nibble as
// an upper-case hexadecimal digit.
QByteArray AddrToChars(std::uint8_t address);

// The inverse, pure arithmetic on the two character codes: it never fails, an
// unexpected character simply gives another address.
std::uint8_t CharsToAddr(char high, char low);

// Fills the text on the left with '0' to six characters; seven or more
// characters give the empty text.
QByteArray PadLeft6(const QByteArray& text);

// XOR of the characters from the second one to the last one.
char CalcCheck(const QByteArray& frame);

// The request frame, or the empty text when field 1 or field 2 is longer than
// six characters.
QByteArray BuildFrame(std::uint8_t address, char command, const QByteArray& field1,
                      const QByteArray& field2, const QByteArray& field3,
                      const QByteArray& field4);

struct ReplyFields
{
    QByteArray Field1;
    QByteArray Field2;
    std::uint8_t ErrorCode = 0;
    std::uint8_t StatusCode = 0;
};

// Validates a reply in order: check character (BadCheck), address and
// command (BadReply), error and status digits (BadReply). Ok means the reply
// is valid and the fields are set.
ExchangeResult ParseReply(const QByteArray& reply, std::uint8_t expectedAddress,
                          char expectedCommand, ReplyFields& fields);
