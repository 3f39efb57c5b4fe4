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

QString FirstCharNotIn1251(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1);
        // A character the code page lacks does not come back from the trip.
        if (FromCp1251(ToCp1251(character)) != character)
            return character;
        if (pair)
            ++i;
    }
    return {};
}
