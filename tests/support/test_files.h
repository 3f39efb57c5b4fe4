#pragma once
// Whole files for tests: read as bytes, written from bytes or from text in
// Windows-1251 as the program writes its files.
#include "base/text1251.h"

#include <QFile>

#include <gtest/gtest.h>

// The file's bytes; "<missing>" when it cannot be read, which no expected
// content equals.
inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

inline void WriteAll(const QString& path, const QString& text)
{
    WriteAll(path, ToCp1251(text));
}
