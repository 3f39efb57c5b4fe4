#pragma once
// Field values as the virtual controller reads and writes them.
#include "link/frame.h"

// A whole number as a six-character value.
inline QByteArray RawValue(qint64 value)
{
    return PadLeft6(QByteArray::number(value));
}

// The whole number a field holds; -1 when it is not digits.
inline qint64 FieldNumber(const QByteArray& field)
{
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}
