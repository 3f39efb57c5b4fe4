#include "base/text1251.h"

#include <QTextCodec>

namespace {
QTextCodec& Codec()
{
    static QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    Q_ASSERT(codec);
    return *codec;
}
} // namespace

QString FromCp1251(QByteArrayView bytes)
{
    return Codec().toUnicode(bytes.data(), int(bytes.size()));
}

QByteArray ToCp1251(const QString& text)
{
    return Codec().fromUnicode(text);
}
