#pragma once
// The hand-made request of the terminal: a frame typed as hexadecimal bytes
// whose check byte the tool keeps right.
#include <QByteArray>
#include <QString>

enum class RequestTextError { None, OddLength, NotHex };

// Spaces removed, then every pair of characters as one hexadecimal byte.
RequestTextError ParseRequestHex(const QString& text, QByteArray& bytes);

// The message number shown for a parse error (S041, S042); 0 for none.
int RequestTextErrorMessage(RequestTextError error);

// Puts the XOR of the bytes from the second to the one before the last into
// the last byte (the check character of a frame).
void SetRequestCheckByte(QByteArray& bytes);

// A frame copied from anywhere (a log line included) as the grouped text of
// the request line: "01 30 30 30 02  30 30 ...  03 31". Empty when the text
// spans lines or does not hold exactly 23 bytes.
QString RequestLineText(const QString& text);
