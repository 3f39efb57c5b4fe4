#include "params/param_help.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/text1251.h"
#include "params/param_catalogue.h"
#include "params/param_help_data.h"
#include "params/param_values.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

std::optional<QByteArray> InflateHelpDocument(QByteArrayView compressed, qsizetype maxSize)
{
    if (compressed.isEmpty() || compressed.size() > qsizetype(UINT_MAX))
        return std::nullopt;
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    std::array<char, 16384> chunk;
    bool complete = false;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = uInt(chunk.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(chunk.size()) - qsizetype(stream.avail_out);
        if (status != Z_OK && status != Z_STREAM_END)
            break; // damaged, or the input ended before the stream did
        if (out.size() + produced > maxSize)
            break;
        out.append(chunk.data(), produced);
        if (status == Z_STREAM_END) {
            complete = stream.avail_in == 0;
            break;
        }
    }
    inflateEnd(&stream);
    if (!complete)
        return std::nullopt;
    return out;
}

QStringList ParamHelpNames()
{
    QStringList names;
    for (const HelpResource& resource : BuiltInHelpResources())
        names << QString::fromLatin1(resource.Name);
    return names;
}

std::optional<QByteArray> ParamHelpDocument(const QString& suffix)
{
    // Resource names are looked up regardless of letter case.
    const QString name = QStringLiteral("PAR") + suffix;
    for (const HelpResource& resource : BuiltInHelpResources()) {
        if (name.compare(QLatin1String(resource.Name), Qt::CaseInsensitive) == 0)
            return InflateHelpDocument(
                QByteArrayView(reinterpret_cast<const char*>(resource.Data), qsizetype(resource.Size)));
    }
    return std::nullopt;
}

QString ParamHelpFallbackText(const TParam& param)
{
    QString text = LangString(33) + QStringLiteral(" \"") + param.Name;
    if (!param.Name.endsWith(QLatin1Char('"')))
        text += QLatin1Char('"');
    if (param.ReadOnly)
        text += QStringLiteral(" - ") + LangString(34);
    else if (param.Code == PasswordCode)
        text += QStringLiteral(" - ") + LangString(35);
    if (const QString allowed = ParamAllowedText(param); !allowed.isEmpty())
        text += QLatin1Char('\n') + FormatMessage(OwnMessage(733), allowed);
    text += QStringLiteral("\n\n") + param.Description;
    // Line breaks of the language table come as CR LF; a text view breaks lines on LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

namespace {
// A limit of the catalogue as the user types it: a whole number, a number
// with the entry's decimals after a comma, or a digit pair "4 / 2".
QString LimitText(const TParam& param, const QString& limit)
{
    QString text = TrimBlanks(limit);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return limit;
    switch (param.Format) {
    case FormatFixedPoint:
        return QString::number(value, 'f', param.Decimals).replace(QLatin1Char('.'), QLatin1Char(','));
    case FormatDigitPair: {
        const int pair = int(value);
        return QStringLiteral("%1 / %2").arg(pair / 10).arg(pair % 10);
    }
    default:
        return QString::number(qint64(value));
    }
}
} // namespace

QString ParamAllowedText(const TParam& param)
{
    if (param.Format == FormatOptions)
        return SplitOptions(param.Options).join(QStringLiteral("; ")); // option texts hold commas
    if (param.MinValue.isEmpty() || param.MaxValue.isEmpty())
        return {};
    const QString lowest = LimitText(param, param.MinValue);
    const QString highest = LimitText(param, param.MaxValue);
    // The link time-out is off at 0 and counts from 3: 1 and 2 are refused.
    if (param.Code == 12)
        return FormatMessage(OwnMessage(732), lowest, FormatMessage(OwnMessage(731), QStringLiteral("3"), highest));
    return FormatMessage(OwnMessage(731), lowest, highest);
}

QString WithAllowedValues(const QString& refusal, const QString& allowed)
{
    if (allowed.isEmpty())
        return refusal;
    return FormatMessage(OwnMessage(730), refusal, allowed);
}

namespace {
// The reader takes what the help documents use and skips the rest: groups,
// paragraph and line breaks, tabs, bold, italic and underline, characters as
// Windows-1251 bytes (raw or "\'hh") or as "\uN" with its fallback skipped.
// Destinations that are not text (font, colour and style tables, document
// information, pictures, objects, fields, "\*" groups) are dropped whole, so
// no link or image ever reaches the view. It reads byte by byte without
// recursion, so no input can make it hang or overflow the stack.

struct CharFormat
{
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool operator==(const CharFormat&) const = default;
};

enum class PieceKind { Text, Break, Tab };

struct Piece
{
    PieceKind Kind = PieceKind::Text;
    CharFormat Format;
    QString Text;
};

struct GroupState
{
    CharFormat Format;
    int UnicodeSkip = 1; // characters of fallback after "\uN" ("\ucN")
    bool Skip = false;   // a destination that is not shown
};

// Groups deeper than this are read past without being shown.
constexpr qsizetype MaxGroupDepth = 64;
// A control word longer than this is no word the reader knows.
constexpr int MaxControlWordLength = 32;

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QChar CharOf1251(unsigned char byte)
{
    static const QString table = [] {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        return FromCp1251(all);
    }();
    return table.size() == 256 ? table[byte] : QChar(QChar::ReplacementCharacter);
}

bool IsSkippedDestination(QByteArrayView word)
{
    static const char* const words[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "shppict", "nonshppict", "shp", "shpinst",
        "object", "objdata", "field", "fldinst", "fldrslt", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "atnid", "listtable",
        "listoverridetable", "rsidtbl", "generator", "themedata", "colorschememapping", "datastore",
        "latentstyles", "xmlnstbl", "filetbl", "revtbl", "pntext", "pntxta", "pntxtb", "listtext",
        "bkmkstart", "bkmkend", "template", "xe", "tc", "txe", "userprops", "docvar", "private",
    };
    for (const char* known : words) {
        if (word == QByteArrayView(known))
            return true;
    }
    return false;
}

class RtfReader
{
public:
    explicit RtfReader(const QByteArray& rtf) : m_in(rtf) {}

    std::vector<Piece> Read()
    {
        m_stack.push_back(GroupState {});
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            if (m_overflow > 0) {
                ReadPastDeepGroup(c);
                continue;
            }
            switch (c) {
            case '{':
                m_skipChars = 0;
                if (m_stack.size() >= MaxGroupDepth)
                    ++m_overflow;
                else
                    m_stack.push_back(m_stack.back());
                break;
            case '}':
                m_skipChars = 0;
                if (m_stack.size() > 1)
                    m_stack.pop_back(); // a surplus closing brace is ignored
                break;
            case '\\':
                ReadControl();
                break;
            case '\r':
            case '\n':
                break;
            case '\t':
                Emit(PieceKind::Tab);
                break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20)
                    EmitChar(CharOf1251(static_cast<unsigned char>(c)));
                break;
            }
        }
        FlushSurrogate();
        while (!m_out.empty() && m_out.back().Kind == PieceKind::Break)
            m_out.pop_back();
        return std::move(m_out);
    }

private:
    GroupState& Current() { return m_stack.back(); }

    // Inside a group too deep to show: only braces count, and an escaped
    // brace is no brace.
    void ReadPastDeepGroup(char c)
    {
        if (c == '{')
            ++m_overflow;
        else if (c == '}')
            --m_overflow;
        else if (c == '\\' && m_pos < m_in.size())
            ++m_pos;
    }

    void ReadControl()
    {
        if (m_pos >= m_in.size())
            return;
        const char first = m_in[m_pos];
        if (!IsLetter(first)) {
            ++m_pos;
            ReadControlSymbol(first);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && IsLetter(m_in[m_pos]))
            ++m_pos;
        const QByteArrayView word = QByteArrayView(m_in).sliced(start, m_pos - start);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (m_pos + 1 < m_in.size() && m_in[m_pos] == '-' && IsDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        while (m_pos < m_in.size() && IsDigit(m_in[m_pos])) {
            hasParam = true;
            param = std::min<qint64>(param * 10 + (m_in[m_pos] - '0'), qint64(1) << 40);
            ++m_pos;
        }
        if (negative)
            param = -param;
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;
        if (word.size() <= MaxControlWordLength)
            ControlWord(word, hasParam, param);
        else if (m_skipChars > 0)
            --m_skipChars;
    }

    void ReadControlSymbol(char symbol)
    {
        switch (symbol) {
        case '\\':
        case '{':
        case '}':
            EmitChar(QLatin1Char(symbol));
            return;
        case '\'': {
            const int high = m_pos < m_in.size() ? HexValue(m_in[m_pos]) : -1;
            const int low = m_pos + 1 < m_in.size() ? HexValue(m_in[m_pos + 1]) : -1;
            if (high < 0 || low < 0) {
                // A broken escape: its digits are dropped, the rest reads on.
                if (high >= 0)
                    ++m_pos;
                return;
            }
            m_pos += 2;
            EmitChar(CharOf1251(static_cast<unsigned char>(high * 16 + low)));
            return;
        }
        case '*':
            Current().Skip = true; // an optional destination: none is shown
            return;
        case '~':
            EmitChar(QChar(0x00A0));
            return;
        case '_':
            EmitChar(QLatin1Char('-'));
            return;
        case '\r':
        case '\n':
            Emit(PieceKind::Break);
            return;
        default:
            // "\-" (optional hyphen) and the rest show nothing, but take
            // the place of one fallback character.
            if (m_skipChars > 0)
                --m_skipChars;
            return;
        }
    }

    void ControlWord(QByteArrayView word, bool hasParam, qint64 param)
    {
        const bool on = !hasParam || param != 0;
        if (word == "bin") {
            // Binary data follows: read past it, it is never text.
            m_pos += qsizetype(std::clamp<qint64>(param, 0, qint64(m_in.size() - m_pos)));
            return;
        }
        if (IsSkippedDestination(word)) {
            Current().Skip = true;
            return;
        }
        if (word == "u") {
            if (!hasParam)
                return;
            m_skipChars = 0; // a character of its own ends the fallback of one before
            EmitUnicode(param);
            m_skipChars = Current().UnicodeSkip;
            return;
        }
        if (m_skipChars > 0) {
            --m_skipChars;
            return;
        }
        if (word == "uc") {
            Current().UnicodeSkip = int(std::clamp<qint64>(hasParam ? param : 1, 0, 16));
        } else if (word == "par" || word == "line" || word == "page" || word == "sect" || word == "row") {
            Emit(PieceKind::Break);
        } else if (word == "tab" || word == "cell") {
            Emit(PieceKind::Tab);
        } else if (word == "b") {
            Current().Format.Bold = on;
        } else if (word == "i") {
            Current().Format.Italic = on;
        } else if (word == "ul") {
            Current().Format.Underline = on;
        } else if (word == "ulnone") {
            Current().Format.Underline = false;
        } else if (word == "plain") {
            Current().Format = CharFormat {};
        } else if (word == "emdash") {
            EmitChar(QChar(0x2014));
        } else if (word == "endash") {
            EmitChar(QChar(0x2013));
        } else if (word == "bullet") {
            EmitChar(QChar(0x2022));
        } else if (word == "lquote") {
            EmitChar(QChar(0x2018));
        } else if (word == "rquote") {
            EmitChar(QChar(0x2019));
        } else if (word == "ldblquote") {
            EmitChar(QChar(0x201C));
        } else if (word == "rdblquote") {
            EmitChar(QChar(0x201D));
        } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
            EmitChar(QLatin1Char(' '));
        }
        // Any other word changes nothing the view shows.
    }

    // "\uN": N is a signed 16-bit number; a pair of surrogates makes one
    // character beyond the basic plane, a lone one shows as U+FFFD.
    void EmitUnicode(qint64 value)
    {
        if (value < -32768 || value > 65535)
            return;
        const char16_t unit = char16_t(value < 0 ? value + 65536 : value);
        if (Current().Skip)
            return;
        if (QChar::isHighSurrogate(unit)) {
            FlushSurrogate();
            m_highSurrogate = unit;
            return;
        }
        if (QChar::isLowSurrogate(unit)) {
            if (m_highSurrogate) {
                const char16_t high = m_highSurrogate;
                m_highSurrogate = 0;
                AppendText(QString(QChar(high)) + QChar(unit));
            } else {
                AppendText(QString(QChar(QChar::ReplacementCharacter)));
            }
            return;
        }
        if (unit < 0x20 || unit == 0x7F)
            return;
        EmitChar(QChar(unit));
    }

    void FlushSurrogate()
    {
        if (m_highSurrogate) {
            m_highSurrogate = 0;
            AppendText(QString(QChar(QChar::ReplacementCharacter)));
        }
    }

    // Whether what comes now is dropped: the fallback of a "\uN" being
    // skipped, or a destination that is not text.
    bool Dropped()
    {
        if (m_skipChars > 0) {
            --m_skipChars;
            return true;
        }
        return Current().Skip;
    }

    void EmitChar(QChar c)
    {
        if (Dropped())
            return;
        FlushSurrogate();
        AppendText(QString(c));
    }

    void AppendText(const QString& text)
    {
        const CharFormat format = Current().Format;
        if (!m_out.empty() && m_out.back().Kind == PieceKind::Text && m_out.back().Format == format)
            m_out.back().Text += text;
        else
            m_out.push_back({PieceKind::Text, format, text});
    }

    void Emit(PieceKind kind)
    {
        if (Dropped())
            return;
        FlushSurrogate();
        m_out.push_back({kind, Current().Format, {}});
    }

    const QByteArray& m_in;
    qsizetype m_pos = 0;
    std::vector<GroupState> m_stack;
    qsizetype m_overflow = 0; // groups opened beyond MaxGroupDepth and not yet closed
    int m_skipChars = 0;      // fallback characters of "\uN" still to skip
    char16_t m_highSurrogate = 0;
    std::vector<Piece> m_out;
};

QString EscapeHtml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c; break;
        }
    }
    return out;
}
} // namespace

QString RtfToRichText(const QByteArray& rtf)
{
    // Blanks and tabs are kept as they stand in the document.
    QString html = QStringLiteral("<html><body style=\"white-space:pre-wrap\">");
    for (const Piece& piece : RtfReader(rtf).Read()) {
        switch (piece.Kind) {
        case PieceKind::Break:
            html += QStringLiteral("<br />");
            break;
        case PieceKind::Tab:
            html += QLatin1Char('\t');
            break;
        case PieceKind::Text:
            if (piece.Format.Bold)
                html += QStringLiteral("<b>");
            if (piece.Format.Italic)
                html += QStringLiteral("<i>");
            if (piece.Format.Underline)
                html += QStringLiteral("<u>");
            html += EscapeHtml(piece.Text);
            if (piece.Format.Underline)
                html += QStringLiteral("</u>");
            if (piece.Format.Italic)
                html += QStringLiteral("</i>");
            if (piece.Format.Bold)
                html += QStringLiteral("</b>");
            break;
        }
    }
    return html + QStringLiteral("</body></html>");
}

QString RtfToPlainText(const QByteArray& rtf)
{
    QString text;
    for (const Piece& piece : RtfReader(rtf).Read()) {
        switch (piece.Kind) {
        case PieceKind::Break: text += QLatin1Char('\n'); break;
        case PieceKind::Tab: text += QLatin1Char('\t'); break;
        case PieceKind::Text: text += piece.Text; break;
        }
    }
    return text;
}
