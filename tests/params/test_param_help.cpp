// The help documents of the parameters in both languages: which are built
// in, what they say, the text without a document, the allowed values named
// when a value is refused, the inflating of a compressed document and the
// RTF reader that shows it.
#include "params/param_catalogue.h"
#include "params/param_help.h"
#include "params/param_values.h"
#include "param_list/param_list.h"

#include "support/built_in_texts.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <zlib.h>

#include <gtest/gtest.h>

namespace {
using ParamHelpTest = BuiltInTextsTest;

// The codes that have a help document, written out from the list of
// documented parameters.
QList<int> DocumentedCodes()
{
    // Each range is inclusive, giving 44 codes. Codes 14, 27 to 29 and 38 have no document. Code
    // 26 has one even though the catalogue has no entry for it.
    QList<int> codes;
    const std::pair<int, int> ranges[] = {{3, 13}, {15, 26}, {30, 37}, {39, 47}, {443, 443}, {500, 500}, {579, 579}, {581, 581}};
    for (const auto& [first, last] : ranges)
        for (int code = first; code <= last; ++code)
            codes << code;
    return codes;
}

// The languages the documents are written in and the words each uses for
// what every document says.
struct HelpLanguage
{
    // The language suffix of document names, as "RU" in "PAR22RU" and in the lookup key "22RU".
    const char* Code;
    const char* File; // the language file of the window; nullptr: the built-in texts
    const char* Allowed;
    // `Allowed` and `Description` are the two section headings, each standing on a line of its own
    // in the plain text.
    const char* Description;
    // The level phrase a description must contain for a side, hose or controller entry.
    const char* SideLevel;
    const char* HoseLevel;
    const char* ControllerLevel;
    // The access phrases: read-only entries must carry the first, and only code 500 the write-only
    // one.
    const char* ReadOnly;
    const char* WriteOnly;
    // The quoted names of the address boxes: Russian uses guillemets, English curly quotes.
    const char* HoseBox;
    const char* SideBox;
    // Phrases the password document's description section must contain.
    const char* RefusedPasswords;
    const char* ChooseAPassword;
};

// Index 0 is Russian with the built-in texts and index 1 is English from its language file.
// Several tests index these directly, and `stated` needs one map per entry.
const HelpLanguage Languages[] = {
    {"RU", nullptr, "Допустимые значения:", "Описание:", "Уровень: сторона ТРК.", "Уровень: рукав.",
     "Уровень: контроллер.", "только для чтения", "только для записи", "«Адрес рукава»", "«Номер стороны»",
     "каждый пароль от 10000 до 65535 отклоняется", "Выбирайте пароль от 0 до 9999 или от 65536 до 999999."},
    {"EN", "English.lng", "Allowed values:", "Description:", "Level: dispenser side.", "Level: hose.",
     "Level: controller.", "Read-only parameter", "Write-only parameter", "“Hose address”", "“Side number”",
     "every password from 10000 to 65535 is refused", "Choose a password from 0 to 9999 or from 65536 to 999999."},
};

// Makes the language's texts the active ones, so the catalogue speaks it.
void UseLanguage(const HelpLanguage& language)
{
    // Clears both text tables and the catalogue and turns internal mode off, so nothing from a
    // previous test or language remains.
    ResetLangTable();
    ResetParDefs();
    ForceInternalMode(false);
    if (language.File)
        ASSERT_TRUE(LoadLanguage(QStringLiteral(NM40_LANG_DIR), QString::fromLatin1(language.File)));
    else
        FillDefaultLangTable();
}

QString HelpText(int code, const char* language = "RU")
{
    // The lookup key is the code followed by the language, for example 32 and "RU" give "32RU". A
    // missing document yields an empty string, so any section taken from it is empty.
    const std::optional<QByteArray> document = ParamHelpDocument(QString::number(code) + QLatin1String(language));
    return document ? RtfToPlainText(*document) : QString();
}

// The lines of a section: from its heading to the next empty line.
QStringList Section(const QString& text, const QString& heading)
{
    // The heading must match a whole line. If it is absent, `indexOf` gives -1 and the loop guard
    // `start >= 0` keeps the section empty. Otherwise the section stops at the first empty line or
    // at the end of the text.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(heading);
    QStringList section;
    for (qsizetype i = start + 1; start >= 0 && i < lines.size() && !lines[i].isEmpty(); ++i)
        section << lines[i];
    return section;
}

QByteArray Compress(const QByteArray& data)
{
    // `compressBound` gives the largest size the stream can take. `compress2` writes the actual
    // size back into `size`, and the buffer is then cut to it.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                        uLong(data.size()), Z_BEST_COMPRESSION),
              Z_OK);
    out.resize(qsizetype(size));
    return out;
}

// `RtfToRichText` wraps every result in these two strings; pre-wrap lets a text view keep runs of
// blanks and tabs.
const QString HtmlHead = QStringLiteral("<html><body style=\"white-space:pre-wrap\">");
const QString HtmlTail = QStringLiteral("</body></html>");
} // namespace

TEST(HelpResources, EveryDocumentedCodeHasItsDocumentInEachLanguageAndNoOther)
{
    // Names are "PAR", the code and the language, for example "PAR22RU": 44 codes in 2 languages
    // give 88 names. Both lists are sorted, so equality ignores order but rules out any extra or
    // missing document.
    QStringList expected;
    for (const HelpLanguage& language : Languages)
        for (const int code : DocumentedCodes())
            expected << QStringLiteral("PAR%1%2").arg(code).arg(QLatin1String(language.Code));
    expected.sort();
    QStringList names = ParamHelpNames();
    names.sort();
    EXPECT_EQ(names, expected);
}

TEST(HelpResources, EachInflatesToAnRtfDocumentIn1251WithBothSections)
{
    for (const HelpLanguage& language : Languages) {
        const QString allowedHeading = QString::fromUtf8(language.Allowed);
        const QString descriptionHeading = QString::fromUtf8(language.Description);
        for (const int code : DocumentedCodes()) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(code).arg(QLatin1String(language.Code)).toStdString());
            const std::optional<QByteArray> document = ParamHelpDocument(QString::number(code) + QLatin1String(language.Code));
            ASSERT_TRUE(document);
            EXPECT_TRUE(document->startsWith("{\\rtf1"));
            EXPECT_TRUE(document->contains("\\ansicpg1251"));
            const QString plain = RtfToPlainText(*document);
            // Searching with a newline on both sides finds the heading as a whole line, and
            // `allowed > 0` means it is not the title line. The description heading must come
            // after the allowed-values heading.
            const qsizetype allowed = plain.indexOf(QLatin1Char('\n') + allowedHeading + QLatin1Char('\n'));
            const qsizetype description = plain.indexOf(QLatin1Char('\n') + descriptionHeading + QLatin1Char('\n'));
            EXPECT_GT(allowed, 0);
            EXPECT_GT(description, allowed);
            EXPECT_FALSE(Section(plain, allowedHeading).isEmpty());
            EXPECT_FALSE(Section(plain, descriptionHeading).isEmpty());
            // In the rich text both headings must appear inside bold tags.
            const QString html = RtfToRichText(*document);
            EXPECT_TRUE(html.contains(QStringLiteral("<b>") + allowedHeading + QStringLiteral("</b>")));
            EXPECT_TRUE(html.contains(QStringLiteral("<b>") + descriptionHeading + QStringLiteral("</b>")));
        }
    }
    // An English document is written in English: none of the Russian words.
    for (const int code : DocumentedCodes())
        EXPECT_FALSE(HelpText(code, "EN").contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]")))) << code;
}

TEST(HelpResources, LookupIgnoresLetterCaseAndHasNoOtherLanguageOrCode)
{
    // Lower-case language letters find the same documents.
    EXPECT_TRUE(ParamHelpDocument(QStringLiteral("22ru")));
    EXPECT_TRUE(ParamHelpDocument(QStringLiteral("22en")));
    // The two languages must give different documents, not one shared text.
    EXPECT_NE(ParamHelpDocument(QStringLiteral("22RU")), ParamHelpDocument(QStringLiteral("22EN")));
    // No document exists for German, for code 14, for internal code 547, for a bare code, language
    // or empty key, or for "022RU", so a leading zero does not reach code 22.
    for (const char* suffix : {"22DE", "14RU", "14EN", "547RU", "26", "RU", "EN", "", "022RU"})
        EXPECT_FALSE(ParamHelpDocument(QString::fromLatin1(suffix))) << suffix;
}

// The title of a document is the parameter's name in the catalogue of its
// language, so no document stands under another parameter's code.
TEST_F(ParamHelpTest, TheTitleIsTheNameOfTheEntry)
{
    for (const HelpLanguage& language : Languages) {
        UseLanguage(language);
        for (const int code : DocumentedCodes()) {
            const int index = FindParam(code);
            // The title is the first line of the plain text. `startsWith` lets the title carry
            // more text after the name.
            const QString title = HelpText(code, language.Code).section(QLatin1Char('\n'), 0, 0);
            // Code 26 has no entry, only its texts.
            const QString name = index >= 0 ? ParDefs()[index].Name : ActiveParamTexts()->Value(QStringLiteral("P2601"));
            EXPECT_TRUE(title.startsWith(name)) << language.Code << " " << code << ": " << qPrintable(title);
        }
    }
}

// What each document lists as allowed values: the option texts of the
// catalogue of its language for an option list, else the values written out
// here.
TEST_F(ParamHelpTest, AllowedValuesAreThoseOfTheParameter)
{
    // The exact one-line allowed-values section of each code that is not an option list, one map
    // per language in the order of `Languages`.
    const QMap<int, QString> stated[] = {
        {
            {3, "Только чтение."},
            {4, "Только чтение."},
            {12, "0 (функция отключена) или от 3 до 60 с."},
            {15, "От 0 до 65535."},
            {16, "От 0 до 65535."},
            {17, "От 0 до 65535."},
            {19, "От 0 до 65535."},
            {20, "От 0 до 65535."},
            {22, "От 0,01 до 2,55 л."},
            {30, "0 (переход в останов) или от 0,01 до 0,50 л."},
            {31, "От 1 до 3."},
            {32, "От 0,00 до 4,95 л с шагом 0,05 л."},
            {33, "6/0, 5/1, 4/2, 3/3, 2/4, 1/5 (число цифр до / после запятой)."},
            {34, "6/0, 5/1, 4/2, 3/3, 2/4, 1/5 (число цифр до / после запятой)."},
            {36, "От 1 до 998 с; 0 и 999 — особые значения."},
            {37, "От 1 до 998 с; 999 — особое значение."},
            {39, "1/3, 2/2, 3/1, 4/0 (число цифр до / после запятой)."},
            {40, "5/0, 6/0, 7/0, 4/1, 5/1, 6/1, 3/2, 4/2, 5/2, 2/3, 3/3, 4/3 (число цифр до / после запятой)."},
            {41, "3/0, 3/1, 3/2, 4/0, 4/1, 5/0 (число цифр до / после запятой)."},
            {43, "От 1 до 999999 бод."},
            {46, "0 (функция отключена) или от 1 до 20 с."},
            {443, "3/3, 4/2 (число цифр до / после запятой)."},
            {500, "От 0 до 9999 и от 65536 до 999999; пароль от 10000 до 65535 не принимается."},
            {579, "От 0 до 9999."},
            {581, "От 0 до 200."},
        },
        {
            {3, "Read only."},
            {4, "Read only."},
            {12, "0 (function off) or 3 to 60 s."},
            {15, "0 to 65535."},
            {16, "0 to 65535."},
            {17, "0 to 65535."},
            {19, "0 to 65535."},
            {20, "0 to 65535."},
            {22, "0,01 to 2,55 l."},
            {30, "0 (go to stop) or 0,01 to 0,50 l."},
            {31, "1 to 3."},
            {32, "0,00 to 4,95 l in steps of 0,05 l."},
            {33, "6/0, 5/1, 4/2, 3/3, 2/4, 1/5 (digits before / after the comma)."},
            {34, "6/0, 5/1, 4/2, 3/3, 2/4, 1/5 (digits before / after the comma)."},
            {36, "1 to 998 s; 0 and 999 are special values."},
            {37, "1 to 998 s; 999 is a special value."},
            {39, "1/3, 2/2, 3/1, 4/0 (digits before / after the comma)."},
            {40, "5/0, 6/0, 7/0, 4/1, 5/1, 6/1, 3/2, 4/2, 5/2, 2/3, 3/3, 4/3 (digits before / after the comma)."},
            {41, "3/0, 3/1, 3/2, 4/0, 4/1, 5/0 (digits before / after the comma)."},
            {43, "1 to 999999 baud."},
            {46, "0 (function off) or 1 to 20 s."},
            {443, "3/3, 4/2 (digits before / after the comma)."},
            {500, "0 to 9999 and 65536 to 999999; a password from 10000 to 65535 is not accepted."},
            {579, "0 to 9999."},
            {581, "0 to 200."},
        },
    };
    // Adding a language to `Languages` fails compilation until its map is added here.
    static_assert(std::size(stated) == std::size(Languages));
    for (std::size_t l = 0; l < std::size(Languages); ++l) {
        const HelpLanguage& language = Languages[l];
        UseLanguage(language);
        for (const int code : DocumentedCodes()) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(code).arg(QLatin1String(language.Code)).toStdString());
            const QStringList section = Section(HelpText(code, language.Code), QString::fromUtf8(language.Allowed));
            const int index = FindParam(code);
            if (stated[l].contains(code)) {
                // A stated code must have exactly this one line in its section.
                EXPECT_EQ(section, QStringList {stated[l][code]});
                continue;
            }
            // Code 26 is the older number of 47 and has no entry of its own.
            const QStringList options = code == 26
                                            ? SplitOptions(QuoteOptions(ActiveParamTexts()->Value(QStringLiteral("P2602"))))
                                            : SplitOptions(ParDefs().value(index).Options);
            ASSERT_TRUE(code == 26 || (index >= 0 && ParDefs()[index].Format == FormatOptions));
            // An option list with fewer than two choices would make the section check below almost
            // empty, so at least two are required.
            ASSERT_GE(options.size(), 2);
            QStringList items;
            // Each option becomes one line of the section, a bullet and a blank before the text,
            // in catalogue order.
            for (const QString& option : options)
                items << QStringLiteral("• ") + option;
            EXPECT_EQ(section, items);
        }
    }
}

// An English document says what its Russian one says: line for line, the
// same title, sections and paragraphs.
TEST(HelpResources, EachEnglishDocumentHasTheShapeOfItsRussianOne)
{
    // Reduces a document to three numbers: the line counts of its two sections and its total line
    // count. The English and Russian documents of each code must give the same three.
    const auto shape = [](const QString& text, const HelpLanguage& language) {
        QList<qsizetype> lines;
        for (const char* heading : {language.Allowed, language.Description})
            lines << Section(text, QString::fromUtf8(heading)).size();
        lines << text.split(QLatin1Char('\n')).size();
        return lines;
    };
    for (const int code : DocumentedCodes())
        EXPECT_EQ(shape(HelpText(code, "EN"), Languages[1]), shape(HelpText(code, "RU"), Languages[0])) << code;
}

// A new password above 9999 is probed with its lower 16 bits, which for
// 10000..65535 are the password itself: every controller takes that probe,
// so each of them is taken back. The help must not promise them.
TEST(HelpResources, ThePasswordHelpSaysPasswordsFrom10000To65535AreRefused)
{
    for (const HelpLanguage& language : Languages) {
        // The section is joined into one string so each phrase may stand on any of its lines.
        const QString description =
            Section(HelpText(500, language.Code), QString::fromUtf8(language.Description)).join(QLatin1Char('\n'));
        EXPECT_TRUE(description.contains(QString::fromUtf8(language.RefusedPasswords))) << qPrintable(description);
        EXPECT_TRUE(description.contains(QString::fromUtf8(language.ChooseAPassword))) << qPrintable(description);
    }
}

// The description tells where the parameter lives and whether it can be
// written, as the catalogue says.
TEST_F(ParamHelpTest, DescriptionNamesLevelAndAccessOfTheEntry)
{
    for (const HelpLanguage& language : Languages) {
        for (const int code : DocumentedCodes()) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(code).arg(QLatin1String(language.Code)).toStdString());
            const int index = FindParam(code);
            // Code 26 has no catalogue entry, so there is no level or access to compare with.
            if (index < 0)
                continue;
            const TParam& param = ParDefs()[index];
            const QString description =
                Section(HelpText(code, language.Code), QString::fromUtf8(language.Description)).join(QLatin1Char('\n'));
            // Any level other than side or hose is treated as the controller.
            const char* level = param.Level == LevelSide   ? language.SideLevel
                                : param.Level == LevelHose ? language.HoseLevel
                                                           : language.ControllerLevel;
            EXPECT_TRUE(description.contains(QString::fromUtf8(level)));
            EXPECT_EQ(description.contains(QString::fromUtf8(language.ReadOnly)), param.ReadOnly);
            EXPECT_EQ(description.contains(QString::fromUtf8(language.WriteOnly)), code == 500);
            // Codes below 5 are answered at the hose address.
            EXPECT_EQ(description.contains(QString::fromUtf8(language.HoseBox)), code < 5 || param.Level == LevelHose);
            // The side number box is named only for side-level entries.
            EXPECT_EQ(description.contains(QString::fromUtf8(language.SideBox)), param.Level == LevelSide);
        }
    }
}

TEST(InflateHelpDocument, TakesOnlyAWholeStreamWithinTheCap)
{
    // "{\\rtf1 " is 7 bytes and "}" is 1, so the inflated text is 100008 bytes long.
    const QByteArray text = QByteArray("{\\rtf1 ") + QByteArray(100000, 'x') + "}";
    const QByteArray stream = Compress(text);
    QByteArray flipped = stream;
    // XOR with 0x55 changes bits of the middle byte, so the stream no longer inflates correctly.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
    // The cap is inclusive: a cap of 100008 takes the stream and 100007 refuses it. Partial
    // streams, a byte after the end, plain text and empty input are all refused.
    const struct { const char* Name; QByteArray Input; qsizetype Cap; bool Taken; } rows[] = {
        {"whole", stream, MaxHelpDocumentSize, true},
        {"cap exactly the size", stream, text.size(), true},
        {"one byte over the cap", stream, text.size() - 1, false},
        {"truncated", stream.left(stream.size() - 4), MaxHelpDocumentSize, false},
        {"header only", stream.left(2), MaxHelpDocumentSize, false},
        {"bytes after the stream", stream + "x", MaxHelpDocumentSize, false},
        {"damaged", flipped, MaxHelpDocumentSize, false},
        {"not zlib", "{\\rtf1 plain}", MaxHelpDocumentSize, false},
        {"empty", {}, MaxHelpDocumentSize, false},
    };
    for (const auto& row : rows) {
        const std::optional<QByteArray> out = InflateHelpDocument(row.Input, row.Cap);
        EXPECT_EQ(out.has_value(), row.Taken) << row.Name;
        // The content is compared only for accepted rows; a refused row has no output to check.
        if (out && row.Taken) {
            EXPECT_EQ(*out, text) << row.Name;
        }
    }
    // A small stream that inflates far beyond the cap is refused, not
    // inflated whole first.
    EXPECT_FALSE(InflateHelpDocument(Compress(QByteArray(64 * 1024 * 1024, ' '))));
}

TEST(RtfReader, ReadsWhatTheDocumentsUseAndSkipsTheRest)
{
    const struct { const char* Name; QByteArray Rtf; const char* Plain; const char* Html; } rows[] = {
        {"groups and formatting", "{\\rtf1 a{\\b b{\\i c}}\\ul d\\ulnone e\\b f\\b0 g}", "abcdefg",
         "a<b>b</b><b><i>c</i></b><u>d</u>e<b>f</b>g"},
        {"plain resets formatting", "{\\rtf1\\b\\i\\ul x\\plain y}", "xy", "<b><i><u>x</u></i></b>y"},
        {"breaks and tabs, trailing breaks dropped", "{\\rtf1 a\\par b\\line\\tab c\\par\\par}", "a\nb\n\tc",
         "a<br />b<br />\tc"},
        {"CR and LF in the source are no text", "{\\rtf1 a\r\nb\n}", "ab", "ab"},
        {"1251 escapes, lower and upper case", "{\\rtf1 \\'c0\\'E1\\'a8\\'b9}", "АбЁ№", "АбЁ№"},
        {"raw 1251 bytes", "{\\rtf1 \xc4\xe0}", "Да", "Да"},
        {"\\u with one fallback character", "{\\rtf1 \\u1040?\\u1041?x}", "АБx", "АБx"},
        {"\\uc sets the fallback length", "{\\rtf1\\uc2 \\u1040\\'3f\\'3fx}", "Аx", "Аx"},
        {"\\uc0: no fallback", "{\\rtf1\\uc0 \\u1040 x}", "Аx", "Аx"},
        {"\\uc holds for its group only", "{\\rtf1{\\uc0 \\u1040}\\u1041?x}", "АБx", "АБx"},
        {"negative \\u", "{\\rtf1 \\u-3913?}", "\xef\x82\xb7", "\xef\x82\xb7"},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"lone surrogate", "{\\rtf1 \\u55357?x}", "\xef\xbf\xbdx", "\xef\xbf\xbdx"},
        {"huge \\u shows nothing, its fallback is still skipped", "{\\rtf1 \\u99999999999999999999?x\\u70000?y}",
         "xy", "xy"},
        {"control characters from \\u are dropped", "{\\rtf1 \\u0?\\u7?x}", "x", "x"},
        {"escaped braces and backslash", "{\\rtf1 \\{a\\}\\\\}", "{a}\\", "{a}\\"},
        {"font, colour and style tables", "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1;}{\\stylesheet{\\s0 Normal;}}x}",
         "x", "x"},
        {"document information", "{\\rtf1{\\info{\\title T}{\\author A}}x}", "x", "x"},
        {"unknown optional destination", "{\\rtf1{\\*\\generator Writer 1.0;}{\\*\\foo{\\b bar}}x}", "x", "x"},
        {"picture", "{\\rtf1{\\pict\\pngblip 89504e470d0a}x}", "x", "x"},
        {"link field: neither the address nor the result",
         "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://e.x/\"}{\\fldrslt click}}x}", "x", "x"},
        {"binary data", "{\\rtf1 \\bin4 <a>}x}", "x", "x"},
        {"binary data beyond the end", "{\\rtf1 a\\bin999 bcd", "a", "a"},
        {"markup in the text is escaped", "{\\rtf1 <script>alert(\"&\")</script>}",
         "<script>alert(\"&\")</script>", "&lt;script&gt;alert(&quot;&amp;&quot;)&lt;/script&gt;"},
        {"unknown words show nothing, their text stays", "{\\rtf1\\pard\\f0\\fs20\\qc\\sl240 x}", "x", "x"},
        {"special characters", "{\\rtf1 a\\~b\\_c\\-d\\emdash\\bullet}", "a\xc2\xa0" "b-cd\xe2\x80\x94\xe2\x80\xa2",
         "a\xc2\xa0" "b-cd\xe2\x80\x94\xe2\x80\xa2"},
        {"backslash before a line end is a paragraph", "{\\rtf1 a\\\nb}", "a\nb", "a<br />b"},
        {"not RTF at all", "a <b> & c", "a <b> & c", "a &lt;b&gt; &amp; c"},
        // Damaged documents: whatever can be read is shown.
        {"unclosed groups", "{\\rtf1{\\b a{\\i b", "ab", "<b>a</b><b><i>b</i></b>"},
        {"surplus closing braces", "{\\rtf1 a}}}b}", "ab", "ab"},
        {"truncated \\' at the end", "{\\rtf1 a\\'", "a", "a"},
        {"\\' with one hex digit", "{\\rtf1 a\\'4}b", "ab", "ab"},
        {"\\' without hex digits", "{\\rtf1 \\'zz}", "zz", "zz"},
        {"backslash at the end", "{\\rtf1 a\\", "a", "a"},
        {"huge word parameter", "{\\rtf1\\b99999999999999999999999 x\\b-99999999999999999 y}", "xy", "<b>xy</b>"},
        {"over-long control word", QByteArray("{\\rtf1\\") + QByteArray(5000, 'q') + " x}", "x", "x"},
        {"NUL and control bytes", QByteArray("{\\rtf1 a\0\x01\x1f" "b}", 13), "ab", "ab"},
    };
    // The rich text must equal head, body and tail exactly, so any extra markup in the body fails
    // the row.
    for (const auto& row : rows) {
        EXPECT_EQ(RtfToPlainText(row.Rtf), QString::fromUtf8(row.Plain)) << row.Name;
        EXPECT_EQ(RtfToRichText(row.Rtf), HtmlHead + QString::fromUtf8(row.Html) + HtmlTail) << row.Name;
    }
}

TEST(RtfReader, DeepNestingIsReadPastWithoutShowingIt)
{
    // Content up to 63 groups deep is shown and deeper content is hidden. Braces are still counted
    // at any depth, so text after the groups close reappears; a group that never closes shows
    // nothing.
    const struct { const char* Name; QByteArray Rtf; const char* Plain; } rows[] = {
        {"shown up to 63 groups deep", QByteArray(63, '{') + "x" + QByteArray(63, '}') + "y", "xy"},
        {"hidden deeper", QByteArray(200000, '{') + "x" + QByteArray(200000, '}') + "y", "y"},
        {"an escaped brace deep down counts for nothing", QByteArray(100, '{') + "\\}\\{" + QByteArray(100, '}') + "z",
         "z"},
        {"never closed", QByteArray(1000000, '{') + "x", ""},
        {"the format of the group that was left comes back", "{\\rtf1" + QByteArray(100, '{') + "\\b x" +
                                                                QByteArray(100, '}') + "y}", "y"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RtfToPlainText(row.Rtf), QString::fromUtf8(row.Plain)) << row.Name;
    // Row 4 sets `\b` inside 100 groups. When they close, the outer format returns, so "y" is not
    // bold.
    EXPECT_EQ(RtfToRichText(rows[4].Rtf), HtmlHead + QStringLiteral("y") + HtmlTail);
}

// A text view shows the rich text of a document as the plain text says,
// with the headings in bold.
TEST(RtfReader, RichTextOfADocumentShowsInATextView)
{
    const std::optional<QByteArray> document = ParamHelpDocument(QStringLiteral("32RU"));
    ASSERT_TRUE(document);
    QTextDocument view;
    // The rich text is loaded into a `QTextDocument`, which must give back exactly the plain text
    // `RtfToPlainText` produces, so the two readers agree.
    view.setHtml(RtfToRichText(*document));
    EXPECT_EQ(view.toPlainText(), RtfToPlainText(*document));
    const QTextCursor heading = view.find(QStringLiteral("Описание:"));
    ASSERT_FALSE(heading.isNull());
    EXPECT_EQ(heading.charFormat().fontWeight(), QFont::Bold);
    // "шагом" lies in the body of the allowed-values section of code 32, so its format shows body
    // text is not bold.
    const QTextCursor text = view.find(QStringLiteral("шагом"));
    ASSERT_FALSE(text.isNull());
    EXPECT_NE(text.charFormat().fontWeight(), QFont::Bold);

    // Blanks, tabs and line breaks stand in the view as in the document.
    QTextDocument spaced;
    // `\tab`, `\line` and `\par` must pass through `setHtml` as a tab and two line breaks, and
    // leading blanks must stay.
    spaced.setHtml(RtfToRichText("{\\rtf1   a  b\\tab c\\line d\\par e}"));
    EXPECT_EQ(spaced.toPlainText(), QStringLiteral("  a  b\tc\nd\ne")); // one blank ends the control word
}

TEST_F(ParamHelpTest, FallbackTextNamesTheParameterItsAccessAndItsAllowedValues)
{
    // A hand-made entry with no limits or options, so its fallback text has no allowed-values
    // line. Its description mixes a CRLF and a lone CR.
    TParam withBreaks;
    withBreaks.Name = QStringLiteral("Имя");
    withBreaks.Description = QStringLiteral("a\r\nb\rc");
    // The fallback text is "Параметр", the quoted name and any access suffix. A line of allowed
    // values follows when there are any, then an empty line, then the description. The password
    // line comes from the catalogue limits 0 to 999999.
    const struct { const char* Name; TParam Param; const char* Text; } rows[] = {
        {"writable option list, with a description", ParDefs()[FindParam(14)],
         "Параметр \"Режим совместимости с ПО АЗС ПЛЮС\"\nДопустимые значения: отключен; включен\n\n"
         "Только для ТРК NuovoPignone и Ливны КУП-20"},
        {"read-only", ParDefs()[FindParam(15)],
         "Параметр \"Номер релиза\" - Только для чтения\nДопустимые значения: от 0 до 65535\n\n"},
        {"read-only without limits", ParDefs()[FindParam(3)],
         "Параметр \"Версия протокола системы управления\" - Только для чтения\n\n"},
        {"the password", ParDefs()[FindParam(500)],
         "Параметр \"Пароль администратора\" - Только для записи\nДопустимые значения: от 0 до 999999\n\n"},
        {"a name ending in a quote gets none more", ParDefs()[FindParam(581)],
         "Параметр \"Таймаут команды \"Сброс\"\nДопустимые значения: от 0 до 200\n\n"
         "для технопроекта: 0 - сразу, 200 - выключено"},
        {"line breaks of the language table", withBreaks, "Параметр \"Имя\"\n\na\nb\nc"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ParamHelpFallbackText(row.Param), QString::fromUtf8(row.Text)) << row.Name;

    // After the Russian rows, English texts are loaded from the language file. The same layout
    // then uses English words, option texts and description.
    UseLanguage(Languages[1]);
    EXPECT_EQ(ParamHelpFallbackText(ParDefs()[FindParam(14)]),
              QStringLiteral("Parameter \"AZS PLUS software compatibility mode\"\nAllowed values: off; on\n\n"
                             "Only for NuovoPignone and Livny KUP-20 dispensers"));
}

// The allowed values are those the checks of a typed value let through, in
// the form the user types them.
TEST_F(ParamHelpTest, AllowedTextIsTheRangeTheChecksApply)
{
    // Internal mode makes code 547 available. `UseLanguage` turns internal mode off, so it is
    // switched on again in the loop after each language is loaded.
    ForceInternalMode(true);
    // Shown limits use the entry's decimals, so "0,5" becomes "0,50" and "00" becomes 0. Digit
    // pairs appear as digits joined by " / ", and option lists as their texts separated by "; ".
    const struct { int Code; const char* Russian; const char* English; } rows[] = {
        {12, "0 или от 3 до 60", "0 or 3 to 60"},          // 1 and 2 are refused
        {22, "от 0,00 до 2,55", "0,00 to 2,55"},           // with the entry's decimals
        {30, "от 0,00 до 0,50", "0,00 to 0,50"},           // a limit stored as "0,5"
        {33, "от 1 / 0 до 6 / 0", "1 / 0 to 6 / 0"},       // digit pairs as digits
        {39, "от 0 / 0 до 9 / 9", "0 / 0 to 9 / 9"},       // limits stored as "00" and "99"
        {46, "от 0 до 20", "0 to 20"},                     // a limit stored as "00"
        {547, "от 1 до 15", "1 to 15"},                    // an internal entry
        {24, "0,01; 0,1; 1; 10; 100", "0,01; 0,1; 1; 10; 100"},
        {35, "сумма 5/0, цена 2/2; сумма 4/1, цена 2/2", "amount 5/0, price 2/2; amount 4/1, price 2/2"},
        {4, "", ""},                                       // no limits
    };
    for (std::size_t l = 0; l < std::size(Languages); ++l) {
        UseLanguage(Languages[l]);
        ForceInternalMode(true);
        for (const auto& row : rows) {
            const int index = FindParam(row.Code);
            ASSERT_GE(index, 0) << row.Code;
            const QString expected = QString::fromUtf8(l == 0 ? row.Russian : row.English);
            const QString allowed = ParamAllowedText(ParDefs()[index]);
            // Code 35 has twelve options; only the first two and the separator after them are
            // compared.
            if (row.Code == 35)
                EXPECT_TRUE(allowed.startsWith(expected + QStringLiteral("; "))) << qPrintable(allowed);
            else
                EXPECT_EQ(allowed, expected) << row.Code;
        }
    }
}

// Refusing a typed value out of range names what is allowed, in the
// parameter list (page, templates) and in the command line's words alike.
TEST_F(ParamHelpTest, TheOutOfRangeMessageNamesTheAllowedValues)
{
    // `Message` is the number `CheckValue` returns. `RowValueMessage` turns it into text; for an
    // out-of-range value it appends the allowed text after "Допустимо: " or "Allowed: ".
    const struct { int Code; const char* Typed; int Message; const char* Russian; const char* English; } rows[] = {
        {12, "2", 24, "Веденное значение выходит за пределы допустимого диапазона. Допустимо: 0 или от 3 до 60",
         "The value entered is out of the permitted range. Allowed: 0 or 3 to 60"},
        {22, "2,56", 24, "Веденное значение выходит за пределы допустимого диапазона. Допустимо: от 0,00 до 2,55",
         "The value entered is out of the permitted range. Allowed: 0,00 to 2,55"},
        {33, "0 / 9", 68, "Веденное значение выходит за пределы допустимого диапазона. Допустимо: от 1 / 0 до 6 / 0",
         "The value entered is out of the permitted range. Allowed: 1 / 0 to 6 / 0"},
        // Other refusals stay as they are.
        {12, "x", 23, "Значение параметра должно быть целым числом", "The parameter value must be an integer"},
    };
    for (std::size_t l = 0; l < std::size(Languages); ++l) {
        UseLanguage(Languages[l]);
        ParamListModel list;
        // `Fill` builds the page rows from the catalogue of the language loaded just before, so
        // the model speaks that language.
        list.Fill();
        for (const auto& row : rows) {
            const RowValue value = list.CheckValue(list.FindRowByCode(row.Code), QString::fromUtf8(row.Typed));
            // Integer and digit-pair ranges are refused with different message numbers, yet both
            // name the allowed values in the same words.
            EXPECT_EQ(value.Message, row.Message) << row.Code;
            EXPECT_EQ(RowValueMessage(value, QString::fromUtf8(row.Typed)),
                      QString::fromUtf8(l == 0 ? row.Russian : row.English))
                << row.Code;
        }
    }
}

namespace {
// Runs the build-time tool that makes the documents; its exit status.
int RunBuildTool(const QStringList& args)
{
    QProcess tool;
    // The tool's path comes from `NM40_BUILD_HELP`. If it is unset, the process cannot start,
    // `waitForFinished` returns false and the result is -1.
    tool.start(qEnvironmentVariable("NM40_BUILD_HELP"), args);
    // A run that takes over 30 seconds or crashes counts as -1, so it is never mistaken for
    // success. Otherwise the tool's own exit code is returned.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    return tool.exitCode();
}

QString WriteSource(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    // Parent directories are created first, so names such as "a/par5.txt" can be written.
    QDir().mkpath(QFileInfo(dir.filePath(name)).path());
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // The full path is returned. The `QFile` closes when the function returns, so the bytes are on
    // disk before the tool reads them.
    return file.fileName();
}
} // namespace

// A source comes back through the reader as it was written, whatever
// characters it holds: the RTF specials are escaped, what Windows-1251 has
// travels as 1251, the rest as Unicode.
TEST(HelpBuildTool, SourceComesBackThroughTheReader)
{
    // Fails at once when no tool path is set, rather than running the checks against -1.
    ASSERT_FALSE(qEnvironmentVariable("NM40_BUILD_HELP").isEmpty());
    QTemporaryDir dir;
    // Source syntax: "# " starts the title, "## " a bold heading and "- " an item shown with a
    // bullet. The text also holds the RTF specials `{`, `}` and `\`, a tab, characters that
    // Windows-1251 has, a check mark that it lacks, markup and a CRLF ending.
    const QString source = WriteSource(dir, QStringLiteral("par99.txt"),
                                       "# Заголовок {x} \\par\n"
                                       "## Раздел:\n"
                                       "- пункт\n"
                                       "\n"
                                       "a\tb € «ё» № \xe2\x9c\x93 <a href=x>\r\n");
    const QString rtfPath = dir.filePath(QStringLiteral("out.rtf"));
    // With "--rtf", the tool writes one RTF document for the given source instead of a table.
    ASSERT_EQ(RunBuildTool({QStringLiteral("--rtf"), rtfPath, source}), 0);
    QFile rtf(rtfPath);
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    const QByteArray document = rtf.readAll();
    EXPECT_TRUE(document.contains("\\'ab\\'b8\\'bb")) << "«ё» as 1251 bytes";
    // The trailing CRLF is dropped, and "\\par" in the source stays as text rather than becoming a
    // break.
    EXPECT_EQ(RtfToPlainText(document),
              QStringLiteral("Заголовок {x} \\par\nРаздел:\n• пункт\n\na\tb € «ё» № ✓ <a href=x>"));
    const QString html = RtfToRichText(document);
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Раздел:</b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;a href=x&gt;")));
}

TEST(HelpBuildTool, RefusesASourceItCannotTake)
{
    // Each row must make the tool fail without leaving a table. A source name must be "par"
    // followed only by digits.
    const struct { const char* Name; const char* File; QByteArray Content; } rows[] = {
        {"not UTF-8", "par1.txt", "a\xff"},
        {"truncated UTF-8", "par1.txt", "a\xd0"},
        {"a control character", "par1.txt", "a\x01b"},
        {"a character beyond the basic plane", "par1.txt", "\xf0\x9f\x98\x80"},
        {"a name without the code", "help.txt", "a"},
        {"a name with more than digits", "par1a.txt", "a"},
    };
    for (const auto& row : rows) {
        QTemporaryDir dir;
        const QString source = WriteSource(dir, QString::fromLatin1(row.File), row.Content);
        // Table-mode arguments are the output table, then a language code, then that language's
        // sources.
        EXPECT_NE(RunBuildTool({dir.filePath(QStringLiteral("table.cpp")), QStringLiteral("RU"), source}), 0) << row.Name;
        // A failed run must not leave a partial table behind.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("table.cpp")))) << row.Name;
    }
    // Two sources for one document, and sources without a language.
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("table.cpp"));
    const QString first = WriteSource(dir, QStringLiteral("a/par5.txt"), "a");
    const QString second = WriteSource(dir, QStringLiteral("b/par5.txt"), "b");
    // Two sources named par5 for the same language would both make one document.
    EXPECT_NE(RunBuildTool({table, QStringLiteral("RU"), first, second}), 0);
    // The Russian par5 is given again after the English sources, under a second "RU".
    EXPECT_NE(RunBuildTool({table, QStringLiteral("RU"), first, QStringLiteral("EN"), second, QStringLiteral("RU"), first}), 0);
    // A source that comes before any language code.
    EXPECT_NE(RunBuildTool({table, first, QStringLiteral("RU"), second}), 0);
    // The language code must be upper case.
    EXPECT_NE(RunBuildTool({table, QStringLiteral("ru"), first}), 0);
    EXPECT_FALSE(QFile::exists(table));
    // The same source alone under "RU" succeeds, so each refusal above comes from how the
    // arguments were given.
    EXPECT_EQ(RunBuildTool({table, QStringLiteral("RU"), first}), 0);
}

// One table holds the documents of every language, each named with the
// language whose sources it followed on the command line.
TEST(HelpBuildTool, OneTableHoldsEveryLanguage)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("table.cpp"));
    const QString russian = WriteSource(dir, QStringLiteral("ru/par5.txt"), "# Прямой пуск\n");
    const QString english = WriteSource(dir, QStringLiteral("en/par5.txt"), "# Direct start\n");
    const QString other = WriteSource(dir, QStringLiteral("en/par7.txt"), "# Rate\n");
    // "RU" applies to the one source after it, and "EN" to both sources after it.
    ASSERT_EQ(RunBuildTool({table, QStringLiteral("RU"), russian, QStringLiteral("EN"), english, other}), 0);
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Document names appear as quoted strings in the generated table. PAR7RU must be absent
    // because par7 was given only after "EN".
    for (const char* name : {"\"PAR5RU\"", "\"PAR5EN\"", "\"PAR7EN\""})
        EXPECT_TRUE(text.contains(name)) << name;
    EXPECT_FALSE(text.contains("\"PAR7RU\""));

    // The document says which language its text is in.
    const QString rtfPath = dir.filePath(QStringLiteral("out.rtf"));
    // In "--rtf" mode, a language after the source sets `\deflang`. The same English source gets
    // the Russian code under "RU", so the language follows the argument, not the text.
    for (const auto& [language, number] : {std::pair {"RU", "\\deflang1049"}, std::pair {"EN", "\\deflang1033"}}) {
        ASSERT_EQ(RunBuildTool({QStringLiteral("--rtf"), rtfPath, english, QLatin1String(language)}), 0);
        QFile rtf(rtfPath);
        ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
        const QByteArray document = rtf.readAll();
        EXPECT_TRUE(document.contains(number)) << language;
        EXPECT_EQ(RtfToPlainText(document), QStringLiteral("Direct start"));
    }
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // fonts for the text view the rich text is shown in
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
