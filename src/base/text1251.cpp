/*
 * Converts between Windows-1251 bytes and Qt text using one 128-entry table for bytes 0x80-0xFF.
 * Bytes below 0x80 and the matching characters map to each other directly. Decoding indexes the
 * table. Encoding, Cp1251Byte and FirstCharNotIn1251 use a copy of the table sorted by character
 * and search it.
 */
#include "base/text1251.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {
// The characters of bytes 0x80-0xFF. Byte 0x98 has no character of its own
// and stands for U+0098, so every byte comes back from the round trip.
constexpr std::array<char16_t, 128> Upper = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

using Pair = std::pair<char16_t, char>;

// Upper read backwards, ordered by character for a binary search.
const std::array<Pair, 128>& ByCharacter()
{
    // Built on first use; each pair holds a character and the byte whose table index gives it.
    static const std::array<Pair, 128> pairs = [] {
        std::array<Pair, 128> built {};
        for (int i = 0; i < 128; ++i)
            built[std::size_t(i)] = {Upper[std::size_t(i)], char(0x80 + i)};
        // Sorting by character lets lower_bound find a character in logarithmic time.
        std::sort(built.begin(), built.end());
        return built;
    }();
    return pairs;
}

char Encode(char16_t c)
{
    // Below 0x80 the character is its own byte.
    if (c < 0x80)
        return char(c);
    const auto& pairs = ByCharacter();
    // The comparator looks only at the character, so the 0 byte in the probe pair plays no part.
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), Pair {c, 0},
                                     [](const Pair& a, const Pair& b) { return a.first < b.first; });
    // A character not in the table, including a search that ran past the end, becomes '?'.
    return at != pairs.end() && at->first == c ? at->second : '?';
}
} // namespace

QString FromCp1251(QByteArrayView bytes)
{
    // One character per byte, so the string is sized up front and filled in place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes) {
        // The unsigned cast keeps bytes from 0x80 upward from going negative, so they index Upper
        // from 0.
        const auto byte = static_cast<unsigned char>(b);
        *out++ = QChar(byte < 0x80 ? char16_t(byte) : Upper[byte - 0x80]);
    }
    return text;
}

QByteArray ToCp1251(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character beyond the basic plane is a pair of halves and one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        // For a pair, c is the high half, so isSurrogate sends the pair to a single '?'; a lone
        // half is also '?'.
        bytes += c.isSurrogate() ? '?' : Encode(c.unicode());
    }
    return bytes;
}

std::optional<char> Cp1251Byte(char32_t point)
{
    if (point < 0x80)
        return char(point);
    // Points above 0xFFFF are never in the table, so the char16_t casts below see only points that
    // fit.
    if (point > 0xFFFF)
        return std::nullopt;
    const auto& pairs = ByCharacter();
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), Pair {char16_t(point), 0},
                                     [](const Pair& a, const Pair& b) { return a.first < b.first; });
    if (at == pairs.end() || at->first != char16_t(point))
        return std::nullopt;
    return at->second;
}

QString FirstCharNotIn1251(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        // A lone half of a pair is no character the code page has either.
        const char32_t point = pair ? QChar::surrogateToUcs4(text[i], text[i + 1])
                                    : text[i].isSurrogate() ? char32_t(0xFFFD) : char32_t(text[i].unicode());
        // A rejected pair is returned as both halves, so the caller gets one whole code point.
        if (!Cp1251Byte(point))
            return text.mid(i, pair ? 2 : 1);
        // Steps over the low half that was just used.
        if (pair)
            ++i;
    }
    return {};
}
