/*
 * Tests the language table. LoadLanguage fills it from a language file's Strings and Params
 * sections, and LangString looks up messages by number. ParamText gives parameter texts only while
 * a ParamTextScope is alive. The fixture resets the table and the catalogue before and after each
 * test because both are global. Later tests check the built-in Russian texts and the shipped
 * language files against each other.
 */
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/text1251.h"
#include "params/param_catalogue.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class LangTableTest : public ::testing::Test
{
protected:
    // The table and catalogue are global, so each test starts from empty ones with
    // ForceInternalMode(false); otherwise one test's texts would leak into the next.
    void SetUp() override
    {
        ResetLangTable();
        ResetParDefs();
        ForceInternalMode(false);
    }
    void TearDown() override
    {
        ResetLangTable();
        ResetParDefs();
    }

    // Loads a language file written from the given text.
    void LoadText(const QString& text)
    {
        IniFile ini;
        ini.LoadFromBytes(ToCp1251(text));
        LoadLanguage(ini);
    }
};

// The catalogue entry of a code; the test fails when it is missing.
const TParam& Entry(int code)
{
    // FindParam gives a negative index for a missing code. qMax keeps at() in range, so the failed
    // check is reported instead of a crash, and entry 0 is returned.
    const int index = FindParam(code);
    EXPECT_GE(index, 0) << code;
    return ParDefs().at(qMax(index, 0));
}
} // namespace

TEST_F(LangTableTest, KeysArePaddedToTheirMinimumWidth)
{
    const struct
    {
        int Number;
        const char* Lang;
        const char* Param;
    } cases[] = {
        {7, "S007", "P0007"},
        {45, "S045", "P0045"},
        {301, "S301", "P0301"},
        {1000, "S1000", "P1000"},
        {44301, "S44301", "P44301"},
    };
    // Numbers are padded with zeros to three digits after S and four after P, and longer numbers
    // keep all their digits: 7 gives S007 and P0007, while 44301 gives S44301 and P44301.
    for (const auto& c : cases) {
        EXPECT_EQ(LangKey(c.Number), QLatin1String(c.Lang));
        EXPECT_EQ(ParamKey(c.Number), QLatin1String(c.Param));
    }
}

TEST_F(LangTableTest, LangStringFallsBackToDefaultThenToItsKey)
{
    // S045 is present but empty, and 's007' comes before 'S007', so the lookup must ignore case
    // and let the first line win.
    LoadText(QStringLiteral("[Strings]\nS045=\ns007=Семь\nS007=второй\nS1000=Тысяча\n"));
    EXPECT_EQ(LangString(45), QStringLiteral("S045"));      // present but empty
    EXPECT_EQ(LangString(46), QStringLiteral("S046"));      // missing
    // An empty or missing entry gives the caller's default when one is passed, and the key
    // otherwise.
    EXPECT_EQ(LangString(45, QStringLiteral("Д")), QStringLiteral("Д"));
    EXPECT_EQ(LangString(224, QStringLiteral("Перечитать конфигурацию?")), QStringLiteral("Перечитать конфигурацию?"));
    EXPECT_EQ(LangString(7), QStringLiteral("Семь"));       // case ignored, first line wins
    EXPECT_EQ(LangString(7, QStringLiteral("Д")), QStringLiteral("Семь"));
    EXPECT_EQ(LangString(1000), QStringLiteral("Тысяча"));
}

TEST_F(LangTableTest, ParamTextRules)
{
    // ParamText answers from the table active while the catalogue is built.
    IniFile ini;
    // P0502 holds a two-item list, P1103 holds a '##' line break, and P2203 and P2202 are empty.
    ini.LoadFromBytes(ToCp1251(QStringLiteral("[Params]\nP2201=Имя\nP2203=\nP2202=\nP0502=нет\";\"да\n"
                                              "P1103=Первая##вторая\n")));
    const TextTable table(ini.Entries(QStringLiteral("Params")));
    // ParamText reads from this table only while the scope lives.
    ParamTextScope scope(table);
    const struct
    {
        int Number;
        QString Expected;
    } cases[] = {
        {2201, QStringLiteral("Имя")},
        {2203, QString()},                          // present and empty
        {2202, QString()},                          // an empty list gets no quotes
        {2204, QStringLiteral("P2204")},            // missing: the key itself
        {502, QStringLiteral("\"нет\";\"да\"")},    // field 02 is wrapped in quotes
        {1103, QStringLiteral("Первая\r\nвторая")}, // "##" is a line break
        {44301, QStringLiteral("P44301")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamText(c.Number), c.Expected) << c.Number;
}

TEST_F(LangTableTest, ParamTextOutsideACatalogueBuildGivesTheKey)
{
    FillDefaultLangTable();
    // With no scope alive, ParamText gives the key even though the default table is filled.
    EXPECT_EQ(ParamText(2201), QStringLiteral("P2201"));
}

TEST_F(LangTableTest, BuiltInTableHoldsExactlyTheMessagesAndParameterTexts)
{
    const QList<TextTable::Line>& messages = BuiltInMessages();
    ASSERT_EQ(messages.size(), 226);
    for (int i = 0; i < 226; ++i) {
        EXPECT_EQ(messages[i].first, LangKey(i + 1));
        EXPECT_FALSE(messages[i].second.isEmpty()) << i + 1;
    }
    const QList<TextTable::Line>& params = BuiltInParamTexts();
    ASSERT_EQ(params.size(), 117);
    EXPECT_EQ(params.first(), TextTable::Line(QStringLiteral("P2201"), QStringLiteral("Минимальная доза отпуска")));
    EXPECT_EQ(params.last(), TextTable::Line(QStringLiteral("P58104"), QStringLiteral(", с")));
    QStringList codes; // codes in order of first appearance
    for (const auto& line : params) {
        // A key is 'P', then the code, then a two-digit field, so dropping the first character and
        // the last two leaves the code: 'P2201' gives '22', and 'P58104' gives '581'.
        const QString code = line.first.mid(1, line.first.size() - 3);
        // Only a change from the previous code starts a new entry, so the list is right only while
        // each code's texts stand together.
        if (codes.isEmpty() || codes.last() != code)
            codes.append(code);
    }
    EXPECT_EQ(codes.size(), 45);
    EXPECT_EQ(codes.join(QLatin1Char(',')),
              QStringLiteral("22,32,03,04,05,06,07,08,09,10,11,12,13,14,15,16,17,18,19,20,21,23,24,25,26,30,31,33,"
                             "34,35,36,37,39,40,41,42,43,44,45,46,47,443,500,579,581"));

    FillDefaultLangTable();
    const struct
    {
        int Number;
        const char* Text;
    } telling[] = {
        {91, "Да"}, {92, "Нет"}, {93, "Отмена"}, {2, "Сторона"}, {4, "Рукав"}, {167, "Код"},
        {168, "Значение"}, {197, "№"}, {169, "бит"}, {224, "Перечитать конфигурацию?"},
        {19, "< не поддерживается >"}, {116, "Ошибка преобразования данных"},
    };
    for (const auto& t : telling)
        EXPECT_EQ(LangString(t.Number), QString::fromUtf8(t.Text)) << t.Number;
    EXPECT_EQ(ParDefs().size(), 44);
}

TEST_F(LangTableTest, AFileWithoutSectionsShowsKeysEverywhere)
{
    FillDefaultLangTable();
    LoadText(QStringLiteral("[Common]\nName=Пусто\n"));
    // A file with neither Strings nor Params still replaces the default texts with an empty table,
    // so messages and parameter texts show their keys.
    EXPECT_EQ(LangTable().Count(), 0);
    EXPECT_EQ(LangString(112), QStringLiteral("S112"));
    EXPECT_EQ(Entry(12).Name, QStringLiteral("P1201"));
    EXPECT_EQ(Entry(5).Options, QStringLiteral("\"P0502\""));
}

TEST_F(LangTableTest, AMissingFileChangesNothing)
{
    FillDefaultLangTable();
    QTemporaryDir dir;
    // A failed load returns false and leaves the texts and the catalogue as they were.
    EXPECT_FALSE(LoadLanguage(dir.path(), QStringLiteral("Gone.lng")));
    EXPECT_EQ(LangString(91), QStringLiteral("Да"));
    EXPECT_EQ(ParDefs().size(), 44);
}

TEST_F(LangTableTest, ShippedLanguageFilesTranslateEveryText)
{
    // Matches a key such as S001 or P0502 left untranslated as a whole text.
    const QRegularExpression keyLike(QStringLiteral("^[SP]\\d{3,}$"));
    for (const char* file : {"Russian.lng", "English.lng"}) {
        SCOPED_TRACE(file);
        ResetLangTable();
        ASSERT_TRUE(LoadLanguage(QStringLiteral(NM40_LANG_DIR), QString::fromLatin1(file)));
        for (int n = 1; n <= 226; ++n)
            EXPECT_NE(LangString(n), LangKey(n));
        ASSERT_EQ(ParDefs().size(), 44);
        for (const TParam& param : ParDefs()) {
            // Every text of every catalogue entry must be translated; '"P' inside a text marks a
            // key left in a quoted list.
            for (const QString& text : {param.Name, param.Description, param.UnitSuffix, param.Options})
                EXPECT_FALSE(keyLike.match(text).hasMatch() || text.contains(QStringLiteral("\"P")))
                    << param.Code << ": " << text.toStdString();
            EXPECT_FALSE(param.Name.isEmpty()) << param.Code;
        }

        IniFile ini;
        ASSERT_TRUE(ini.Load(QStringLiteral(NM40_LANG_DIR "/") + QString::fromLatin1(file)));
        EXPECT_FALSE(ini.Value(QStringLiteral("Common"), QStringLiteral("Name")).isEmpty());
        EXPECT_FALSE(ini.Value(QStringLiteral("Common"), QStringLiteral("Code")).isEmpty());
        // Every message and parameter text of the built-in table has its line.
        for (const auto& line : BuiltInMessages() + BuiltInParamTexts())
            EXPECT_TRUE(ini.HasKey(line.first.startsWith(QLatin1Char('S')) ? QStringLiteral("Strings")
                                                                           : QStringLiteral("Params"),
                                   line.first))
                << line.first.toStdString();
    }
}

TEST_F(LangTableTest, RussianFileMatchesTheBuiltInTexts)
{
    IniFile ini;
    ASSERT_TRUE(ini.Load(QStringLiteral(NM40_LANG_DIR "/Russian.lng")));
    // The Russian file must match the built-in texts entry for entry.
    for (const auto& line : BuiltInMessages())
        EXPECT_EQ(ini.Value(QStringLiteral("Strings"), line.first), line.second) << line.first.toStdString();
    for (const auto& line : BuiltInParamTexts())
        EXPECT_EQ(ini.Value(QStringLiteral("Params"), line.first), line.second) << line.first.toStdString();
}

TEST_F(LangTableTest, AboutStringsAppearOnlyOnceSet)
{
    // HasAboutStrings stays false until SetAboutStrings gives a list.
    EXPECT_FALSE(HasAboutStrings());
    SetAboutStrings({QStringLiteral("Version=1")});
    EXPECT_TRUE(HasAboutStrings());
    EXPECT_EQ(AboutStrings(), QStringList{QStringLiteral("Version=1")});
}
