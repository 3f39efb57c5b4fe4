// The help documents of the parameters: which are built in, what they say,
// the inflating of a compressed document and the RTF reader that shows it.
#include "params/param_catalogue.h"
#include "params/param_help.h"
#include "params/param_values.h"

#include "support/built_in_texts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
    QList<int> codes;
    const std::pair<int, int> ranges[] = {{3, 13}, {15, 26}, {30, 37}, {39, 47}, {443, 443}, {500, 500}, {579, 579}, {581, 581}};
    for (const auto& [first, last] : ranges)
        for (int code = first; code <= last; ++code)
            codes << code;
    return codes;
}

QString HelpText(int code)
{
    const std::optional<QByteArray> document = ParamHelpDocument(QString::number(code) + QStringLiteral("RU"));
    return document ? RtfToPlainText(*document) : QString();
}

// The lines of a section: from its heading to the next empty line.
QStringList Section(const QString& text, const QString& heading)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(heading);
    QStringList section;
    for (qsizetype i = start + 1; start >= 0 && i < lines.size() && !lines[i].isEmpty(); ++i)
        section << lines[i];
    return section;
}

QByteArray Compress(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                        uLong(data.size()), Z_BEST_COMPRESSION),
              Z_OK);
    out.resize(qsizetype(size));
    return out;
}

const QString HtmlHead = QStringLiteral("<html><body style=\"white-space:pre-wrap\">");
const QString HtmlTail = QStringLiteral("</body></html>");
} // namespace

TEST(HelpResources, EveryDocumentedCodeHasItsDocumentAndNoOther)
{
    QStringList expected;
    for (const int code : DocumentedCodes())
        expected << QStringLiteral("PAR%1RU").arg(code);
    expected.sort();
    QStringList names = ParamHelpNames();
    names.sort();
    EXPECT_EQ(names, expected);
}

TEST(HelpResources, EachInflatesToAnRtfDocumentIn1251WithBothSections)
{
    for (const int code : DocumentedCodes()) {
        const std::optional<QByteArray> document = ParamHelpDocument(QString::number(code) + QStringLiteral("RU"));
        ASSERT_TRUE(document) << code;
        EXPECT_TRUE(document->startsWith("{\\rtf1")) << code;
        EXPECT_TRUE(document->contains("\\ansicpg1251")) << code;
        const QString plain = RtfToPlainText(*document);
        const qsizetype allowed = plain.indexOf(QStringLiteral("\nДопустимые значения:\n"));
        const qsizetype description = plain.indexOf(QStringLiteral("\nОписание:\n"));
        EXPECT_GT(allowed, 0) << code;
        EXPECT_GT(description, allowed) << code;
        EXPECT_FALSE(Section(plain, QStringLiteral("Описание:")).isEmpty()) << code;
        const QString html = RtfToRichText(*document);
        EXPECT_TRUE(html.contains(QStringLiteral("<b>Допустимые значения:</b>"))) << code;
        EXPECT_TRUE(html.contains(QStringLiteral("<b>Описание:</b>"))) << code;
    }
}

TEST(HelpResources, LookupIgnoresLetterCaseAndHasNoOtherLanguageOrCode)
{
    EXPECT_TRUE(ParamHelpDocument(QStringLiteral("22ru")));
    for (const char* suffix : {"22EN", "14RU", "547RU", "26", "RU", "", "022RU"})
        EXPECT_FALSE(ParamHelpDocument(QString::fromLatin1(suffix))) << suffix;
}

// What each document lists as allowed values: the option texts of the
// catalogue for an option list, else the values written out here.
TEST_F(ParamHelpTest, AllowedValuesAreThoseOfTheParameter)
{
    const QMap<int, QString> stated = {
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
    };
    for (const int code : DocumentedCodes()) {
        const QStringList section = Section(HelpText(code), QStringLiteral("Допустимые значения:"));
        const int index = FindParam(code);
        if (stated.contains(code)) {
            EXPECT_EQ(section, QStringList {stated[code]}) << code;
            continue;
        }
        // Code 26 is the older number of 47 and has no entry of its own.
        const QStringList options = code == 26 ? QStringList {QStringLiteral("нет"), QStringLiteral("да")}
                                               : SplitOptions(ParDefs().value(index).Options);
        ASSERT_TRUE(code == 26 || (index >= 0 && ParDefs()[index].Format == FormatOptions)) << code;
        QStringList items;
        for (const QString& option : options)
            items << QStringLiteral("• ") + option;
        EXPECT_EQ(section, items) << code;
    }
}

// A new password above 9999 is probed with its lower 16 bits, which for
// 10000..65535 are the password itself: every controller takes that probe,
// so each of them is taken back. The help must not promise them.
TEST_F(ParamHelpTest, ThePasswordHelpSaysPasswordsFrom10000To65535AreRefused)
{
    const QString description = Section(HelpText(500), QStringLiteral("Описание:")).join(QLatin1Char('\n'));
    EXPECT_TRUE(description.contains(QStringLiteral("каждый пароль от 10000 до 65535 отклоняется"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("Выбирайте пароль от 0 до 9999 или от 65536 до 999999.")));
}

// The description tells where the parameter lives and whether it can be
// written, as the catalogue says.
TEST_F(ParamHelpTest, DescriptionNamesLevelAndAccessOfTheEntry)
{
    for (const int code : DocumentedCodes()) {
        const int index = FindParam(code);
        if (index < 0)
            continue;
        const TParam& param = ParDefs()[index];
        const QString description = Section(HelpText(code), QStringLiteral("Описание:")).join(QLatin1Char('\n'));
        const QString level = param.Level == LevelSide   ? QStringLiteral("Уровень: сторона ТРК.")
                              : param.Level == LevelHose ? QStringLiteral("Уровень: рукав.")
                                                         : QStringLiteral("Уровень: контроллер.");
        EXPECT_TRUE(description.contains(level)) << code;
        EXPECT_EQ(description.contains(QStringLiteral("только для чтения")), param.ReadOnly) << code;
        EXPECT_EQ(description.contains(QStringLiteral("только для записи")), code == 500) << code;
        // Codes below 5 are answered at the hose address.
        EXPECT_EQ(description.contains(QStringLiteral("«Адрес рукава»")), code < 5 || param.Level == LevelHose)
            << code;
        EXPECT_EQ(description.contains(QStringLiteral("«Номер стороны»")), param.Level == LevelSide) << code;
    }
}

TEST(InflateHelpDocument, TakesOnlyAWholeStreamWithinTheCap)
{
    const QByteArray text = QByteArray("{\\rtf1 ") + QByteArray(100000, 'x') + "}";
    const QByteArray stream = Compress(text);
    QByteArray flipped = stream;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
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
    for (const auto& row : rows) {
        EXPECT_EQ(RtfToPlainText(row.Rtf), QString::fromUtf8(row.Plain)) << row.Name;
        EXPECT_EQ(RtfToRichText(row.Rtf), HtmlHead + QString::fromUtf8(row.Html) + HtmlTail) << row.Name;
    }
}

TEST(RtfReader, DeepNestingIsReadPastWithoutShowingIt)
{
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
    EXPECT_EQ(RtfToRichText(rows[4].Rtf), HtmlHead + QStringLiteral("y") + HtmlTail);
}

// A text view shows the rich text of a document as the plain text says,
// with the headings in bold.
TEST(RtfReader, RichTextOfADocumentShowsInATextView)
{
    const std::optional<QByteArray> document = ParamHelpDocument(QStringLiteral("32RU"));
    ASSERT_TRUE(document);
    QTextDocument view;
    view.setHtml(RtfToRichText(*document));
    EXPECT_EQ(view.toPlainText(), RtfToPlainText(*document));
    const QTextCursor heading = view.find(QStringLiteral("Описание:"));
    ASSERT_FALSE(heading.isNull());
    EXPECT_EQ(heading.charFormat().fontWeight(), QFont::Bold);
    const QTextCursor text = view.find(QStringLiteral("шагом"));
    ASSERT_FALSE(text.isNull());
    EXPECT_NE(text.charFormat().fontWeight(), QFont::Bold);

    // Blanks, tabs and line breaks stand in the view as in the document.
    QTextDocument spaced;
    spaced.setHtml(RtfToRichText("{\\rtf1   a  b\\tab c\\line d\\par e}"));
    EXPECT_EQ(spaced.toPlainText(), QStringLiteral("  a  b\tc\nd\ne")); // one blank ends the control word
}

TEST_F(ParamHelpTest, FallbackTextNamesTheParameterAndItsAccess)
{
    TParam withBreaks;
    withBreaks.Name = QStringLiteral("Имя");
    withBreaks.Description = QStringLiteral("a\r\nb\rc");
    const struct { const char* Name; TParam Param; const char* Text; } rows[] = {
        {"writable, with a description", ParDefs()[FindParam(14)],
         "Параметр \"Режим совместимости с ПО АЗС ПЛЮС\"\n\nТолько для ТРК NuovoPignone и Ливны КУП-20"},
        {"read-only", ParDefs()[FindParam(15)], "Параметр \"Номер релиза\" - Только для чтения\n\n"},
        {"the password", ParDefs()[FindParam(500)], "Параметр \"Пароль администратора\" - Только для записи\n\n"},
        {"a name ending in a quote gets none more", ParDefs()[FindParam(581)],
         "Параметр \"Таймаут команды \"Сброс\"\n\nдля технопроекта: 0 - сразу, 200 - выключено"},
        {"line breaks of the language table", withBreaks, "Параметр \"Имя\"\n\na\nb\nc"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ParamHelpFallbackText(row.Param), QString::fromUtf8(row.Text)) << row.Name;
}

namespace {
// Runs the build-time tool that makes the documents; its exit status.
int RunBuildTool(const QStringList& args)
{
    QProcess tool;
    tool.start(qEnvironmentVariable("NM40_BUILD_HELP"), args);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    return tool.exitCode();
}

QString WriteSource(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(dir.filePath(name)).path());
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return file.fileName();
}
} // namespace

// A source comes back through the reader as it was written, whatever
// characters it holds: the RTF specials are escaped, what Windows-1251 has
// travels as 1251, the rest as Unicode.
TEST(HelpBuildTool, SourceComesBackThroughTheReader)
{
    ASSERT_FALSE(qEnvironmentVariable("NM40_BUILD_HELP").isEmpty());
    QTemporaryDir dir;
    const QString source = WriteSource(dir, QStringLiteral("par99.txt"),
                                       "# Заголовок {x} \\par\n"
                                       "## Раздел:\n"
                                       "- пункт\n"
                                       "\n"
                                       "a\tb € «ё» № \xe2\x9c\x93 <a href=x>\r\n");
    const QString rtfPath = dir.filePath(QStringLiteral("out.rtf"));
    ASSERT_EQ(RunBuildTool({QStringLiteral("--rtf"), rtfPath, source}), 0);
    QFile rtf(rtfPath);
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    const QByteArray document = rtf.readAll();
    EXPECT_TRUE(document.contains("\\'ab\\'b8\\'bb")) << "«ё» as 1251 bytes";
    EXPECT_EQ(RtfToPlainText(document),
              QStringLiteral("Заголовок {x} \\par\nРаздел:\n• пункт\n\na\tb € «ё» № ✓ <a href=x>"));
    const QString html = RtfToRichText(document);
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Раздел:</b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;a href=x&gt;")));
}

TEST(HelpBuildTool, RefusesASourceItCannotTake)
{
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
        EXPECT_NE(RunBuildTool({dir.filePath(QStringLiteral("table.cpp")), QStringLiteral("RU"), source}), 0) << row.Name;
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("table.cpp")))) << row.Name;
    }
    // Two sources for one document.
    QTemporaryDir dir;
    const QString first = WriteSource(dir, QStringLiteral("a/par5.txt"), "a");
    const QString second = WriteSource(dir, QStringLiteral("b/par5.txt"), "b");
    EXPECT_NE(RunBuildTool({dir.filePath(QStringLiteral("table.cpp")), QStringLiteral("RU"), first, second}), 0);
    EXPECT_EQ(RunBuildTool({dir.filePath(QStringLiteral("table.cpp")), QStringLiteral("RU"), first}), 0);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
