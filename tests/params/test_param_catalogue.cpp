#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/text1251.h"
#include "params/param_catalogue.h"

#include "support/built_in_texts.h"

#include <gtest/gtest.h>

namespace {
using CatalogueTest = BuiltInTextsTest;

const TParam& Entry(int code)
{
    const int index = FindParam(code);
    EXPECT_GE(index, 0) << code;
    return ParDefs().at(qMax(index, 0));
}
} // namespace

TEST_F(CatalogueTest, OrderLevelsAndAccessOfEveryRow)
{
    const int order[] = {22, 32, 579, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                         23, 24, 25, 30, 31, 33, 34, 35, 36, 37, 39, 40, 41, 42, 43, 44, 45, 46, 47, 443, 500, 581};
    ASSERT_EQ(ParDefs().size(), qsizetype(std::size(order)));
    for (qsizetype i = 0; i < ParDefs().size(); ++i) {
        const TParam& p = ParDefs()[i];
        EXPECT_EQ(p.Code, order[i]);
        EXPECT_TRUE(p.Listed);
        const quint8 level = p.Code == 22 || p.Code == 32 ? LevelSide : p.Code == 579 ? LevelHose : LevelDevice;
        EXPECT_EQ(p.Level, level) << p.Code;
        const bool readOnly = QList<int>{579, 3, 4, 15, 16, 17, 19, 20}.contains(p.Code);
        EXPECT_EQ(p.ReadOnly, readOnly) << p.Code;
    }
}

TEST_F(CatalogueTest, FormatsLimitsAndDefaultsOfRowsOthersDependOn)
{
    const struct
    {
        int Code;
        quint8 Format;
        quint8 Decimals;
        const char* Min;
        const char* Max;
        const char* Default;
    } rows[] = {
        {22, FormatFixedPoint, 2, "0", "2,55", "0"},
        {32, FormatFixedPoint, 2, "0", "4,95", "0"},
        {30, FormatFixedPoint, 2, "0", "0,5", "0"},
        {579, FormatInteger, 0, "0", "9999", ""},
        {3, FormatInteger, 0, "", "", ""},
        {4, FormatVersion, 0, "", "", ""},
        {7, FormatOptions, 0, "", "", "3"},
        {12, FormatInteger, 0, "0", "60", "0"},
        {18, FormatOptions, 0, "", "", ""},
        {19, FormatInteger, 0, "1", "65535", ""},
        {24, FormatOptions, 0, "", "", "2"},
        {33, FormatDigitPair, 0, "10", "60", "2 / 2"},
        {39, FormatDigitPair, 0, "00", "99", "4 / 2"},
        {443, FormatDigitPair, 0, "10", "60", "3 / 3"},
        {46, FormatInteger, 0, "00", "20", "0"},
        {500, FormatInteger, 0, "0", "999999", "9249"},
        {581, FormatInteger, 0, "0", "200", "5"},
    };
    for (const auto& r : rows) {
        const TParam& p = Entry(r.Code);
        EXPECT_EQ(p.Format, r.Format) << r.Code;
        EXPECT_EQ(p.Decimals, r.Decimals) << r.Code;
        EXPECT_EQ(p.MinValue, QLatin1String(r.Min)) << r.Code;
        EXPECT_EQ(p.MaxValue, QLatin1String(r.Max)) << r.Code;
        EXPECT_EQ(p.DefaultValue, QString::fromUtf8(r.Default)) << r.Code;
    }
}

TEST_F(CatalogueTest, TextsComeFromTheParameterTable)
{
    EXPECT_EQ(Entry(22).Name, QStringLiteral("Минимальная доза отпуска"));
    EXPECT_EQ(Entry(22).UnitSuffix, QStringLiteral(", л"));
    EXPECT_EQ(Entry(581).Name, QStringLiteral("Таймаут команды \"Сброс\""));
    EXPECT_EQ(Entry(581).Description, QStringLiteral("для технопроекта: 0 - сразу, 200 - выключено"));
    EXPECT_EQ(Entry(5).Options, QStringLiteral("\"запрещен\";\"Тип 1\";\"Тип 2\";\"Тип 3\""));
    EXPECT_EQ(Entry(24).Options, QStringLiteral("\"0,01\";\"0,1\";\"1\";\"10\";\"100\""));
    EXPECT_EQ(Entry(11).Description, QStringLiteral("Описание параметра"));
    // No field 03 for codes 6 and 7: the key itself, as the lookup rule gives.
    EXPECT_EQ(Entry(6).Description, QStringLiteral("P0603"));
    EXPECT_EQ(Entry(7).Description, QStringLiteral("P0703"));
    // Only the entries with a unit column take field 04; code 30 has one in the
    // table but no unit in the catalogue.
    EXPECT_TRUE(Entry(30).UnitSuffix.isEmpty());
    EXPECT_TRUE(Entry(12).Options.isEmpty());
    int withUnit = 0;
    for (const TParam& p : ParDefs())
        withUnit += p.UnitSuffix.isEmpty() ? 0 : 1;
    EXPECT_EQ(withUnit, 9);
}

TEST_F(CatalogueTest, MissingKeyInALanguageFileShowsTheKey)
{
    IniFile ini;
    ini.LoadFromBytes(ToCp1251(QStringLiteral("[Params]\nP0901=Обмен\nP0902=нет\";\"да\n")));
    LoadLanguage(ini);
    EXPECT_EQ(ParDefs().at(8).Code, 8);
    EXPECT_EQ(ParDefs().at(8).Name, QStringLiteral("P0801"));
    EXPECT_EQ(Entry(9).Name, QStringLiteral("Обмен"));
    EXPECT_EQ(Entry(9).Options, QStringLiteral("\"нет\";\"да\""));
}

TEST_F(CatalogueTest, InternalModeAddsTheServiceEntries)
{
    ResetParDefs();
    ForceInternalMode(true);
    FillDefaultLangTable();
    ASSERT_EQ(ParDefs().size(), 48);
    EXPECT_EQ(FindParam(669), 46);
    EXPECT_EQ(ParDefs().at(46).Name, QStringLiteral("***Остаток стека данных"));
    EXPECT_TRUE(ParDefs().at(46).ReadOnly);
    EXPECT_EQ(Entry(547).DefaultValue, QStringLiteral("4"));

    // A language switch keeps them and does not translate their names.
    IniFile ini;
    ini.LoadFromBytes("[Params]\n");
    LoadLanguage(ini);
    EXPECT_EQ(ParDefs().size(), 48);
    EXPECT_EQ(Entry(548).Name, QStringLiteral("***Пауза между ответом и запросом"));
}

TEST_F(CatalogueTest, InternalModeIsOffWhereTheWorkgroupCannotBeAsked)
{
#ifndef Q_OS_WIN
    ResetParDefs();
    EXPECT_FALSE(InternalModeOn());
#endif
    EXPECT_EQ(QByteArray(InternalWorkgroup).size(), 5);
    EXPECT_EQ(QByteArray(InternalWorkgroup), QByteArray(InternalWorkgroup).toUpper());
}

TEST_F(CatalogueTest, FindParam)
{
    EXPECT_EQ(FindParam(22), 0);
    EXPECT_EQ(FindParam(581), 43);
    for (int missing : {26, 530, 669, 0, -1, 65536 + 22})
        EXPECT_EQ(FindParam(missing), -1) << missing;
}

TEST_F(CatalogueTest, ParamAddress)
{
    const struct
    {
        bool Direct;
        int Code;
        int Expected;
    } cases[] = {
        {false, 22, 3},   // side: the side number
        {false, 579, 17}, // hose: the hose address
        {false, 4, 17},   // device codes below 5 answer at the hose address
        {false, 3, 17},
        {false, 12, 0},   // other device codes at the controller's own address
        {false, 999, 17}, // no entry: the hose address
        {true, 12, 17},   // direct: the hose address unchanged
        {true, 22, 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamAddress(c.Direct, c.Code, 3, 17), c.Expected) << c.Code << (c.Direct ? " direct" : "");
    EXPECT_EQ(ParamAddress(false, Entry(22), 5, 40), 5);
}

TEST(QuoteOptions, AddsOnlyMissingOuterQuotes)
{
    const struct
    {
        QString In;
        QString Out;
    } cases[] = {
        {QStringLiteral("нет\";\"да"), QStringLiteral("\"нет\";\"да\"")},
        {QStringLiteral("\"нет\";\"да\""), QStringLiteral("\"нет\";\"да\"")},
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("a"), QStringLiteral("\"a\"")},
        {QStringLiteral("\"a"), QStringLiteral("\"a\"")},
        {QStringLiteral("\""), QStringLiteral("\"\"")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteOptions(c.In), c.Out) << c.In.toStdString();
}
