#include "base/text1251.h"

#include <gtest/gtest.h>

TEST(Text1251, RoundTripsCyrillicAndEveryByte)
{
    const QByteArray bytes = QByteArray("\xC4\xE0 \xCD\xE5\xF2 \xB8\xA8", 9); // "Да Нет ёЁ"
    EXPECT_EQ(FromCp1251(bytes), QStringLiteral("Да Нет ёЁ"));
    EXPECT_EQ(ToCp1251(QStringLiteral("Да Нет ёЁ")), bytes);

    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x98) // the one unassigned position of the code page
            all.append(char(b));
    EXPECT_EQ(ToCp1251(FromCp1251(all)), all);
}

TEST(Text1251, FirstCharNotIn1251)
{
    const struct { QString Text; QString First; } rows[] = {
        {QStringLiteral("Да Нет ёЁ №€ ?"), QString()},
        {QString(), QString()},
        {QStringLiteral("12é4ü"), QStringLiteral("é")},
        {QStringLiteral("ab\u4E2D"), QStringLiteral("\u4E2D")},
        {QStringLiteral("x\U0001F600y"), QStringLiteral("\U0001F600")}, // a pair of surrogates is one character
        {QString(QChar(0xD800)), QString(QChar(0xD800))},               // a lone half is not a character
    };
    for (const auto& row : rows)
        EXPECT_EQ(FirstCharNotIn1251(row.Text), row.First) << row.Text.toStdString();
}
