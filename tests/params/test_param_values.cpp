/*
 * Checks the helpers that turn controller parameter values between their six-character raw form,
 * the text shown to the user and the text written back. Plain string helpers are tested on their
 * own: zero stripping, decimal commas, version text, trimming and option splitting. The
 * catalogue-based ones are tested through ValuesTest, which loads the built-in texts so that
 * parameter codes resolve to formats and option lists. They cover display text, wire text from the
 * editor or a list cell, checks of typed numbers and digit pairs, and the form checks of stored
 * raw values.
 */
#include "base/lang_table.h"
#include "params/param_catalogue.h"
#include "params/param_values.h"

#include "support/built_in_texts.h"

#include <gtest/gtest.h>

namespace {
using ValuesTest = BuiltInTextsTest;

struct TextCase
{
    QString In;
    QString Out;
};
} // namespace

TEST(ValueText, StripLeadingZeros)
{
    // Stripping keeps at least one digit, so an all-zero value becomes "0"; only leading zeros go,
    // so "00a" keeps its letter and "100" its trailing zeros.
    const TextCase cases[] = {
        {"000255", "255"}, {"000000", "0"}, {"", ""}, {"0", "0"}, {"100", "100"}, {"00a", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripLeadingZeros(c.In), c.Out) << c.In.toStdString();
}

TEST(ValueText, InsertDecimalComma)
{
    // The integer part loses its leading zeros but keeps one digit, and the fraction keeps exactly
    // Decimals digits: "000005" with 2 gives "0" and "05". With 0 decimals no comma is added.
    const struct
    {
        QString In;
        int Decimals;
        QString Out;
    } cases[] = {
        {"000255", 2, "2,55"}, {"000005", 2, "0,05"}, {"000050", 2, "0,50"}, {"000000", 2, "0,00"},
        {"000495", 2, "4,95"}, {"123456", 2, "1234,56"}, {"000012", 1, "1,2"},
        {"5", 2, "0,05"}, // fewer digits than decimals: the missing ones are zeros
        {"", 2, ""},
        {"000255", 0, "255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsertDecimalComma(c.In, c.Decimals), c.Out) << c.In.toStdString() << "/" << c.Decimals;
}

TEST(ValueText, VersionText)
{
    // The first three digits are read as a character code and the last three are kept, so "065123"
    // gives "A123". Any other form is returned unchanged.
    const TextCase cases[] = {
        {"065123", "A123"}, {"090001", "Z001"}, {"097999", "a999"},
        {"0AB123", "0AB123"}, // not digits: shown as it is
        {"005123", "005123"}, // a control character is no letter
        {"06512", "06512"},   // too short
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionText(c.In), c.Out) << c.In.toStdString();
}

TEST(ValueText, TrimBlanksAndSplitOptions)
{
    // The length 7 keeps the two NUL characters in the string, so this shows that trailing NULs
    // are trimmed along with the leading blank.
    EXPECT_EQ(TrimBlanks(QString::fromLatin1(" -//-\0\0", 7)), QStringLiteral("-//-"));
    // Quoted entries are split on ';' outside quotes, and a doubled quote inside them becomes one
    // quote. An unquoted list still splits on ';', and an empty input gives no entries at all,
    // where "\"\"" gives one empty one.
    EXPECT_EQ(SplitOptions(QStringLiteral("\"a b\";\"c;d\";\"e\"\"f\"")),
              (QStringList{QStringLiteral("a b"), QStringLiteral("c;d"), QStringLiteral("e\"f")}));
    EXPECT_EQ(SplitOptions(QStringLiteral("\"\"")), QStringList{QString()});
    EXPECT_EQ(SplitOptions(QStringLiteral("x;y")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_TRUE(SplitOptions(QString()).isEmpty());
}

TEST_F(ValuesTest, DisplayTextOfEveryFormat)
{
    // Each code selects a format. 12 shows plain integers, while 22, 30 and 32 show two decimals.
    // 7, 24, 5 and 35 are option lists indexed by the raw number; a raw value outside the list or
    // not a number shows nothing. 33, 443 and 39 show two digits as "a / b", and 4 shows version
    // text.
    const struct
    {
        int Code;
        QString Raw;
        QString Display;
    } cases[] = {
        {12, "000060", "60"},
        {12, "000000", "0"},
        {22, "000000", "0,00"},
        {22, "000255", "2,55"},
        {32, "000495", "4,95"},
        {30, "000050", "0,50"},
        {7, "000009", "автомат."},
        {7, "000010", ""}, // index outside the list
        {7, "abc", ""},    // not a number
        {24, "000008", "1"},
        {24, "000006", "0,01"},
        {24, "000005", ""},
        {5, "000000", "запрещен"},
        {35, "000011", "сумма 5/1, цена 3/1"},
        {33, "000042", "4 / 2"},
        {443, "000033", "3 / 3"},
        {39, "000000", "0 / 0"},
        {39, "000009", "0 / 9"},
        {4, "065123", "A123"},
        {3, "000007", "7"},
        {547, "000004", "000004"}, // no catalogue entry: the raw value
        {22, "-//-", "< не поддерживается >"},
        {22, QString::fromLatin1("-//-\0\0", 6), "< не поддерживается >"},
        {7, " -//- ", "< не поддерживается >"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamDisplayText(c.Code, c.Raw), c.Display) << c.Code << " " << c.Raw.toStdString();
}

// Editor text may use a comma or a dot as decimal mark, and a decimal value is written as integer
// part plus two decimals, so "0,5" becomes "050". List texts go back to their option index, and a
// code 24 option goes back to its counted-from-6 raw number. A text with no matching option, or a
// pair with a placeholder, gives no wire text.
TEST_F(ValuesTest, WireTextFromEditorAndFromListCells)
{
    const struct
    {
        int Code;
        QString Text;
        WireSource Source;
        std::optional<QString> Wire;
    } cases[] = {
        {12, "42", WireSource::Editor, "42"},
        {43, "9600", WireSource::ListCell, "9600"},
        {22, "2,55", WireSource::Editor, "255"},
        {22, "2.55", WireSource::Editor, "255"},
        {30, "0,5", WireSource::Editor, "050"},
        {32, "0,15", WireSource::Editor, "015"},
        {22, "2,55", WireSource::ListCell, "255"},
        {22, "0,00", WireSource::ListCell, "000"},
        {7, "автомат.", WireSource::ListCell, "9"},
        {7, "9600", WireSource::Editor, "3"},
        {24, "1", WireSource::ListCell, "8"},
        {24, "0,01", WireSource::Editor, "6"},
        {7, "нет такого", WireSource::ListCell, std::nullopt},
        {33, "4 / 2", WireSource::Editor, "42"},
        {39, "0 / 9", WireSource::Editor, "9"},
        {33, "4 / 2", WireSource::ListCell, "42"},
        {33, "", WireSource::ListCell, std::nullopt},
        {33, "_ / 2", WireSource::Editor, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamWireText(c.Code, c.Text, c.Source), c.Wire) << c.Code << " " << c.Text.toStdString();
}

// Wire text is filled only when Message is 0. Text echoes the input, except that a dot typed as
// decimal mark comes back as a comma ("0.15" gives "0,15"). Code 12 refuses 1 and 2 with the same
// message as 61, so its accepted values are 0 and 3..60.
TEST_F(ValuesTest, TypedNumberChecks)
{
    const struct
    {
        int Code;
        QString Typed;
        int Message;
        QString Text;
        QString Wire;
    } cases[] = {
        {12, "", 22, "", ""},
        {12, "   ", 22, "   ", ""},
        {12, "abc", 23, "abc", ""},
        {12, "1.5", 23, "1.5", ""},
        {12, "-1", 23, "-1", ""},
        {12, "1", 24, "1", ""},
        {12, "2", 24, "2", ""},
        {12, "3", 0, "3", "3"},
        {12, "0", 0, "0", "0"},
        {12, "60", 0, "60", "60"},
        {12, "61", 24, "61", ""},
        {581, "201", 24, "201", ""},
        {32, "0.15", 0, "0,15", "015"},
        {32, "0,12", 25, "0,12", ""},
        {32, "5", 24, "5", ""}, // the range check comes before the step check
        {32, "4,95", 0, "4,95", "495"},
        {22, "2,56", 24, "2,56", ""},
        {22, "0,5", 0, "0,5", "050"},
        {22, "не число", 67, "не число", ""}, // refused instead of being written as 0
        {22, "1,2,3", 67, "1,2,3", ""},
        {22, "inf", 67, "inf", ""},
    };
    for (const auto& c : cases) {
        const ParamInputCheck check = CheckParamInput(c.Code, c.Typed);
        EXPECT_EQ(check.Message, c.Message) << c.Code << " " << c.Typed.toStdString();
        EXPECT_EQ(check.Text, c.Text) << c.Code << " " << c.Typed.toStdString();
        EXPECT_EQ(check.WireText, c.Wire) << c.Code << " " << c.Typed.toStdString();
    }
}

// For code 32, 0,15 and 4,95 pass while 0,12 is refused with 25, so the check counts hundredths
// and wants multiples of 5.
TEST_F(ValuesTest, TypedNumberStepRoundsHalfToEven)
{
    // 0,025 is 2,5 hundredths: to the even neighbour 2, not a multiple of 5.
    EXPECT_EQ(CheckParamInput(32, QStringLiteral("0,025")).Message, 25);
    // 0,075 is 7,5 hundredths (7,4999... in binary): 7, refused as well.
    EXPECT_EQ(CheckParamInput(32, QStringLiteral("0,075")).Message, 25);
    // 0,0499 rounds to 5 hundredths and passes.
    EXPECT_EQ(CheckParamInput(32, QStringLiteral("0,0499")).Message, 0);
}

// Message 66 means no digit was given, 67 means only one was, and for code 33, 68 refuses "0 / 9"
// and "6 / 1". The wire text joins the two digits, and code 39 drops the leading zero, so "0 / 0"
// gives "0".
TEST_F(ValuesTest, DigitPairChecks)
{
    const struct
    {
        int Code;
        QString Typed;
        int Message;
        QString Wire;
    } cases[] = {
        {33, "  /  ", 66, ""},
        {33, "_ / _", 66, ""},
        {33, "", 66, ""},
        {33, "4 / _", 67, ""},
        {33, "0 / 9", 68, ""},
        {33, "6 / 1", 68, ""},
        {33, "6 / 0", 0, "60"},
        {33, "1 / 0", 0, "10"},
        {443, "3 / 3", 0, "33"},
        {39, "0 / 0", 0, "0"},
        {41, "9 / 9", 0, "99"},
    };
    for (const auto& c : cases) {
        const ParamInputCheck check = CheckDigitPairInput(c.Code, c.Typed);
        EXPECT_EQ(check.Message, c.Message) << c.Code << " '" << c.Typed.toStdString() << "'";
        EXPECT_EQ(check.WireText, c.Wire) << c.Code << " '" << c.Typed.toStdString() << "'";
    }
    // Text for a digit pair is the typed text as it stands.
    EXPECT_EQ(CheckDigitPairInput(33, QStringLiteral("6 / 0")).Text, QStringLiteral("6 / 0"));
}

// The form of a stored raw value that would be written back (an image
// record): digits the field can hold, an option the list has; never the
// catalogue's limits, which a controller may lie outside.
TEST_F(ValuesTest, RawValueForm)
{
    const struct
    {
        int Code;
        QString Raw;
        RawValueFault Fault;
    } cases[] = {
        {5, "000003", RawValueFault::None},          // option 3 of 0..3
        {5, "000004", RawValueFault::NoSuchOption},  // one past the list
        {5, "00000p", RawValueFault::NotDigits},     // one flipped bit of "000000"
        {5, "", RawValueFault::Empty},
        {24, "000006", RawValueFault::None},         // code 24 counts from 6
        {24, "000010", RawValueFault::None},
        {24, "000005", RawValueFault::NoSuchOption},
        {24, "000011", RawValueFault::NoSuchOption},
        {42, "000008", RawValueFault::None},
        {42, "000009", RawValueFault::NoSuchOption}, // code 7 has a ninth option, 42 not
        {7, "000009", RawValueFault::None},
        {12, "000099", RawValueFault::None},         // beyond 0..60: the controller's to judge
        {22, "000000", RawValueFault::None},
        {22, "0002,5", RawValueFault::NotDigits},
        {33, "000042", RawValueFault::None},
        {33, "00004/", RawValueFault::NotDigits},
        {443, "00 033", RawValueFault::NotDigits},
        {12, QString::fromLatin1("\x02" "00012"), RawValueFault::NotDigits}, // the frame's start byte
        {12, QStringLiteral("00001б"), RawValueFault::NotDigits},
        {12, "-00001", RawValueFault::NotDigits},
        {999, "123456", RawValueFault::None},       // a code the catalogue does not hold
        {999, "12345A", RawValueFault::NotDigits},
        {999, "12", RawValueFault::None},
    };
    // Only the characters and option bounds are judged. The numeric limits are not, and an unknown
    // code is checked just for digits, with any length.
    for (const auto& c : cases)
        EXPECT_EQ(CheckRawValue(c.Code, c.Raw), c.Fault) << c.Code << " " << qPrintable(c.Raw);

    // Both bounds start at -1 so the expectations show that the call writes them.
    int lowest = -1, highest = -1;
    ASSERT_TRUE(OptionWireRange(24, lowest, highest));
    EXPECT_EQ(lowest, 6);
    EXPECT_EQ(highest, 10);
    ASSERT_TRUE(OptionWireRange(35, lowest, highest));
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 11);
    // Code 12 has no option list, so the call returns false.
    EXPECT_FALSE(OptionWireRange(12, lowest, highest));
}
