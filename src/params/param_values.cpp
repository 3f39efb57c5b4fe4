/*
 * Converts parameter values between the six-digit wire text, the text shown to the user and typed
 * input, driven by the format of each code's catalogue entry. Display goes through
 * ParamDisplayText, which picks zero stripping, comma insertion, an option lookup or digit-pair
 * splitting by Format. Typed input goes through CheckParamInput or CheckDigitPairInput, which
 * return a message number or fill WireText through ParamWireText. Option lists are split again on
 * every call, and code 24 shifts option indexes by 6 in both directions. Codes without a catalogue
 * entry pass through unchanged.
 */
#include "params/param_values.h"

#include "base/lang_table.h"
#include "params/param_catalogue.h"

#include <cmath>

namespace {
// Points into the list ParDefs() holds; nullptr when FindParam gives a negative index, which
// callers treat as "no entry".
const TParam* FindEntry(int code)
{
    const int index = FindParam(code);
    return index < 0 ? nullptr : &ParDefs().at(index);
}

// A number as the user writes it, with a decimal comma (points were already
// turned into commas). Nothing else counts: no blanks inside, no infinity.
std::optional<double> ParseNumber(const QString& text)
{
    QString c = TrimBlanks(text);
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = c.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Limits are stored in display form and parsed the same way; a limit that
// does not parse counts as 0.
double ParseLimit(const QString& text)
{
    return ParseNumber(text).value_or(0.0);
}

QString WithCommas(const QString& text)
{
    QString result = text;
    result.replace(QLatin1Char('.'), QLatin1Char(','));
    return result;
}

QString RemoveFirstSeparators(QString text)
{
    // Drops only the first comma and the first point, so "2,55" or "2.50" becomes "255" or "250",
    // the digits-only wire form.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text.remove(comma, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.remove(point, 1);
    return text;
}

// Code 24 sends its option index plus 6.
constexpr int Code24Offset = 6;

// The option list index of a raw value: the number it holds, less 6 for
// code 24; -1 when it holds no number.
int OptionIndex(int code, const QString& raw)
{
    bool ok = false;
    // "000007" becomes 7; for code 24, "000009" becomes option 3. Text that toInt refuses gives
    // -1, which every caller treats as outside the list.
    const int index = StripLeadingZeros(raw).toInt(&ok);
    if (!ok)
        return -1;
    return code == 24 ? index - Code24Offset : index;
}

struct DigitPair
{
    int First = 0;
    int Second = 0;
};

// The digits of a digit-pair field; blanks, "_" and the "/" of the mask are
// not typed characters. nullopt when not exactly two digits were typed.
std::optional<DigitPair> ParseDigitPair(const QString& text, bool* nothingTyped = nullptr)
{
    QList<int> digits;
    bool other = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('_') || c == QLatin1Char('/'))
            continue;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c.digitValue());
        else
            other = true;
    }
    // This is set before the count check, so "_ / _" reports nothing typed while "4 / _" reports
    // something typed and still returns nullopt.
    if (nothingTyped)
        *nothingTyped = digits.isEmpty() && !other;
    if (other || digits.size() != 2)
        return std::nullopt;
    return DigitPair{digits[0], digits[1]};
}
} // namespace

QString TrimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Every code up to and including the blank counts, so tabs, line ends and NUL padding go as
    // well.
    while (start < end && text[start].unicode() <= ' ')
        ++start;
    while (end > start && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(start, end - start);
}

QString StripLeadingZeros(const QString& text)
{
    qsizetype start = 0;
    // Stops one character short of the end, so "000" keeps a single "0"; for empty text the bound
    // is -1 and nothing is removed.
    while (start < text.size() - 1 && text[start] == QLatin1Char('0'))
        ++start;
    return text.mid(start);
}

QString InsertDecimalComma(const QString& text, int decimals)
{
    if (text.isEmpty())
        return text;
    const qsizetype n = qMax(decimals, 0);
    qsizetype start = 0;
    // Stripping stops once only n digits, or a single character, remain: ("000255", 2) leaves
    // "255", and ("000005", 2) leaves "05".
    while (text.size() - start > n && text.size() - start > 1 && text[start] == QLatin1Char('0'))
        ++start;
    QString result = text.mid(start);
    if (n == 0)
        return result;
    // Fewer digits than decimals: the missing ones are leading zeros, so
    // "5" with two decimals is 0,05 and not 0,5.
    result = result.rightJustified(n, QLatin1Char('0'));
    // ("000005", 2) goes from "05" to ",05", and the next step makes it "0,05".
    result.insert(result.size() - n, QLatin1Char(','));
    if (result.startsWith(QLatin1Char(',')))
        result.prepend(QLatin1Char('0'));
    return result;
}

QString VersionText(const QString& raw)
{
    // QChar::isDigit also accepts digits outside ASCII, which the comparisons with '9' turn away,
    // so toInt only ever sees two ASCII digits.
    if (raw.size() < 6 || !raw[1].isDigit() || !raw[2].isDigit() || raw[1].unicode() > '9'
        || raw[2].unicode() > '9')
        return raw;
    const int code = raw.mid(1, 2).toInt();
    if (code < 32) // a control character is no version letter
        return raw;
    // code lies in 32..99 here; the three characters after it stay as they are.
    return QChar(code) + raw.mid(3, 3);
}

// Blanks before an item are skipped, but blanks after an unquoted item are kept. Empty input gives
// no items, yet a trailing ";" gives a final empty item: "a"; splits into "a" and "". A doubled
// quote inside quotes stands for one quote.
QStringList SplitOptions(const QString& options)
{
    QStringList items;
    const qsizetype size = options.size();
    qsizetype pos = 0;
    if (size == 0)
        return items;
    while (true) {
        while (pos < size && options[pos] == QLatin1Char(' '))
            ++pos;
        QString item;
        if (pos < size && options[pos] == QLatin1Char('"')) {
            ++pos;
            while (pos < size) {
                if (options[pos] == QLatin1Char('"')) {
                    if (pos + 1 < size && options[pos + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"'); // doubled quote inside an item
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += options[pos++];
            }
            while (pos < size && options[pos] != QLatin1Char(';'))
                ++pos; // anything between the closing quote and the separator
        } else {
            while (pos < size && options[pos] != QLatin1Char(';'))
                item += options[pos++];
        }
        items.append(item);
        if (pos >= size)
            break;
        ++pos; // the separator
    }
    return items;
}

QString ParamDisplayText(int code, const QString& raw)
{
    // This is tested before the catalogue lookup, so the mark shows message 19 for any code,
    // including codes without an entry.
    if (TrimBlanks(raw) == QLatin1String(NotSupportedMark))
        return LangString(19);
    const TParam* param = FindEntry(code);
    if (!param)
        return raw;
    switch (param->Format) {
    case FormatInteger:
        return StripLeadingZeros(raw);
    case FormatFixedPoint:
        return InsertDecimalComma(raw, param->Decimals);
    case FormatOptions: {
        const QStringList options = SplitOptions(param->Options);
        const int index = OptionIndex(code, raw);
        return index >= 0 && index < options.size() ? options.at(index) : QString();
    }
    case FormatDigitPair: {
        // The last two digits of the stripped value become "first / second": "000042" shows "4 /
        // 2", and "000007" is padded to "07" and shows "0 / 7".
        const QString digits = StripLeadingZeros(raw).rightJustified(2, QLatin1Char('0'));
        return digits.at(0) + QStringLiteral(" / ") + digits.at(1);
    }
    default:
        // Code 4 is shown as a version only when its format is not one of the four handled above.
        return code == 4 ? VersionText(raw) : raw;
    }
}

// Faults are tested in order: empty, then non-digits, then the option index, so "12a" is NotDigits
// even for an option code. Codes without an entry pass once all characters are digits.
RawValueFault CheckRawValue(int code, const QString& raw)
{
    if (raw.isEmpty())
        return RawValueFault::Empty;
    for (const QChar c : raw)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return RawValueFault::NotDigits;
    const TParam* param = FindEntry(code);
    if (param && param->Format == FormatOptions) {
        const int index = OptionIndex(code, raw);
        if (index < 0 || index >= SplitOptions(param->Options).size())
            return RawValueFault::NoSuchOption;
    }
    return RawValueFault::None;
}

bool OptionWireRange(int code, int& lowest, int& highest)
{
    const TParam* param = FindEntry(code);
    if (!param || param->Format != FormatOptions)
        return false;
    // Code 24 with three options gives 6 to 8; an empty list gives a highest value below the
    // lowest.
    lowest = code == 24 ? Code24Offset : 0;
    highest = lowest + int(SplitOptions(param->Options).size()) - 1;
    return true;
}

std::optional<QString> ParamWireText(int code, const QString& text, WireSource source)
{
    const TParam* param = FindEntry(code);
    if (!param)
        return text;
    switch (param->Format) {
    case FormatInteger: {
        // A list cell of an integer shows the raw value with its zeros stripped, which is already
        // digits and goes out as it stands.
        if (source == WireSource::ListCell)
            return text;
        const std::optional<double> number = ParseNumber(WithCommas(text));
        if (!number)
            return std::nullopt;
        // The number is cut toward zero: "12,7" sends 12 and "-3,5" sends -3.
        return QString::number(qint64(std::trunc(*number)));
    }
    case FormatFixedPoint: {
        if (source == WireSource::ListCell)
            return RemoveFirstSeparators(text);
        const std::optional<double> number = ParseNumber(WithCommas(text));
        if (!number)
            return std::nullopt;
        // 2.5 with two decimals prints as "2.50" and is sent as "250"; with no decimals there is
        // no point and the digits stay as printed.
        return RemoveFirstSeparators(QString::number(*number, 'f', param->Decimals));
    }
    case FormatOptions: {
        // Only an exact, case-sensitive match of an option text is found.
        qsizetype index = SplitOptions(param->Options).indexOf(text);
        if (index < 0)
            return std::nullopt;
        if (code == 24)
            index += Code24Offset;
        return QString::number(index);
    }
    case FormatDigitPair: {
        if (source == WireSource::ListCell) {
            if (text.isEmpty())
                return std::nullopt;
            // A cell showing "4 / 2" gives its first and last characters, "42".
            return QString(text.front()) + text.back();
        }
        const std::optional<DigitPair> pair = ParseDigitPair(text);
        if (!pair)
            return std::nullopt;
        return QString::number(10 * pair->First + pair->Second);
    }
    default:
        return text;
    }
}

ParamInputCheck CheckParamInput(int code, const QString& text)
{
    ParamInputCheck check;
    check.Text = text;
    const QString trimmed = TrimBlanks(text);
    if (trimmed.isEmpty()) {
        check.Message = 22;
        return check;
    }
    const TParam* param = FindEntry(code);
    if (param && param->Format == FormatInteger) {
        bool ok = false;
        // The trimmed text must read as an int, so "12,5" is refused with 23, and so is -1.
        const int value = trimmed.toInt(&ok);
        if (!ok || value == -1) {
            check.Message = 23;
            return check;
        }
    }
    // Points become commas only once the integer test has passed, so an early refusal returns the
    // text exactly as typed.
    check.Text = WithCommas(text);
    // Text that is no number is refused rather than written as 0.
    const std::optional<double> number = ParseNumber(check.Text);
    if (!number) {
        check.Message = 67;
        return check;
    }
    if (param && !param->MinValue.isEmpty()) {
        // No range test runs when MinValue is empty; an empty or unreadable MaxValue then parses
        // as 0, which refuses every positive number.
        if (*number < ParseLimit(param->MinValue) || *number > ParseLimit(param->MaxValue)
            || (code == 12 && (*number == 1 || *number == 2))) {
            check.Message = 24;
            return check;
        }
    }
    if (code == 32) {
        // The controller works in steps of 0,05; half-way cases go to even.
        const double hundredths = std::nearbyint(*number * 100);
        // 0,15 times 100 gives a little over 15, which rounds to 15 and is accepted; 0,12 gives 12
        // and is refused with 25.
        if (std::fmod(hundredths, 5.0) != 0) {
            check.Message = 25;
            return check;
        }
    }
    // The wire text is built from the comma form, which ParamWireText parses again.
    check.WireText = ParamWireText(code, check.Text, WireSource::Editor).value_or(QString());
    return check;
}

ParamInputCheck CheckDigitPairInput(int code, const QString& text)
{
    ParamInputCheck check;
    check.Text = text;
    bool nothingTyped = false;
    const std::optional<DigitPair> pair = ParseDigitPair(text, &nothingTyped);
    // Tested before the pair itself, so an empty field gives 66 rather than 67.
    if (nothingTyped) {
        check.Message = 66;
        return check;
    }
    if (!pair) {
        check.Message = 67;
        return check;
    }
    // "4 / 2" is compared with the limits as 42.
    const int value = 10 * pair->First + pair->Second;
    const TParam* param = FindEntry(code);
    if (param && !param->MinValue.isEmpty()
        && (value < ParseLimit(param->MinValue) || value > ParseLimit(param->MaxValue))) {
        check.Message = 68;
        return check;
    }
    // Whatever blanks or "_" were typed, the text that is kept is normalised to "4 / 2".
    check.Text = QStringLiteral("%1 / %2").arg(pair->First).arg(pair->Second);
    check.WireText = QString::number(value);
    return check;
}
