#pragma once
// Bytes written as numbers, as the Telnet and com port control tests list
// what goes over a device server's connection.
#include <QByteArray>

#include <initializer_list>

inline QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int v : values)
        bytes += char(v);
    return bytes;
}
