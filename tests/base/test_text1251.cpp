/*
 * Checks the conversions between QString and code page 1251 bytes. FromCp1251 and ToCp1251 are
 * tested against each other and against a full table of the upper half. Characters the code page
 * lacks must become one '?' each, and FirstCharNotIn1251 must report the first such character.
 */
#include "base/text1251.h"

#include <gtest/gtest.h>

TEST(Text1251, RoundTripsCyrillicAndEveryByte)
{
    // Nine bytes for nine characters: one byte per character, including both spaces.
    const QByteArray bytes = QByteArray("\xC4\xE0 \xCD\xE5\xF2 \xB8\xA8", 9); // "Да Нет ёЁ"
    EXPECT_EQ(FromCp1251(bytes), QStringLiteral("Да Нет ёЁ"));
    // Encoding must give back exactly the bytes that were decoded on the line above.
    EXPECT_EQ(ToCp1251(QStringLiteral("Да Нет ёЁ")), bytes);

    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x98) // the one unassigned position of the code page
            all.append(char(b));
    // The 255 remaining byte values must survive decoding and then encoding unchanged.
    EXPECT_EQ(ToCp1251(FromCp1251(all)), all);
}

TEST(Text1251, EveryUpperByteIsItsCharacter)
{
    // Bytes 0x80-0xFF, sixteen a line; 0x98 has no character of its own.
    const QString expected = QString::fromUtf16(
        u"ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏ"
        u"ђ‘’“”•–—\u0098™љ›њќћџ"
        u"\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї"
        u"°±Ііґµ¶·ё№є»јЅѕї"
        u"АБВГДЕЖЗИЙКЛМНОП"
        u"РСТУФХЦЧШЩЪЫЬЭЮЯ"
        u"абвгдежзийклмноп"
        u"рстуфхцчшщъыьэюя");
    // The table must hold exactly one UTF-16 unit per byte, or expected[b - 0x80] would pair bytes
    // with the wrong characters.
    ASSERT_EQ(expected.size(), 128);
    for (int b = 0x80; b < 0x100; ++b) {
        const QByteArray byte(1, char(b));
        EXPECT_EQ(FromCp1251(byte), QString(expected[b - 0x80])) << std::hex << b;
        // For each byte the check runs both ways: from the byte to the table's character and back
        // again.
        EXPECT_EQ(ToCp1251(QString(expected[b - 0x80])), byte) << std::hex << b;
    }
    // The lower half decodes to the code point equal to the byte, e.g. 0x41 to 'A'; here only
    // decoding is checked.
    for (int b = 0; b < 0x80; ++b)
        EXPECT_EQ(FromCp1251(QByteArray(1, char(b))), QString(QChar(b))) << b;
}

TEST(Text1251, WhatTheCodePageLacksBecomesAQuestionMark)
{
    // A surrogate pair becomes a single '?', and so does a lone high surrogate; the euro and
    // numero signs are in the code page and keep their own bytes.
    const struct { QString Text; QByteArray Bytes; } rows[] = {
        {QStringLiteral("a\u4E2Db"), "a?b"},
        {QStringLiteral("\u00E9"), "?"},
        {QStringLiteral("x\U0001F600y"), "x?y"}, // one character, one mark
        {QString(QChar(0xD800)) + QLatin1Char('z'), "?z"},
        {QStringLiteral("\u20AC\u2116"), "\x88\xB9"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ToCp1251(row.Text), row.Bytes) << row.Text.toStdString();
}

TEST(Text1251, FirstCharNotIn1251)
{
    // An empty result means every character fits, and an empty input gives an empty result too. An
    // unencodable character outside the BMP is returned whole, as both of its units.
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
