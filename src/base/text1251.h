#pragma once
// Windows-1251 text: the single-byte code page of every frame, file and stored
// value of the system. Bytes meet text only through these two functions.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Decodes Windows-1251 bytes; every byte maps to one character.
QString FromCp1251(QByteArrayView bytes);

// Encodes to Windows-1251; a character the code page lacks becomes "?".
QByteArray ToCp1251(const QString& text);

// The first character (a whole code point) of the text that Windows-1251
// cannot carry; empty when every character fits.
QString FirstCharNotIn1251(const QString& text);

// The Windows-1251 byte of one code point, when the code page has it.
std::optional<char> Cp1251Byte(char32_t point);
