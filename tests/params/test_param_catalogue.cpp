/*
 * Checks the parameter catalogue that `ParDefs()` returns: its entries in page order, code lookup,
 * the address a parameter is sent to, and the quoting of option lists. Entries are compared field
 * by field with `ExpectedEntries`, row i against catalogue index i. Names, descriptions, units and
 * options come from the language texts, either the built-in ones that the `BuiltInTextsTest`
 * fixture provides or an ini loaded with `LoadLanguage`. Tests that need the service entries
 * rebuild the catalogue in a fixed order: `ResetParDefs`, then `ForceInternalMode(true)`, then
 * `FillDefaultLangTable`. Without that sequence only the first `AlwaysPresent` rows exist.
 */
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/text1251.h"
#include "params/param_catalogue.h"

#include "support/built_in_texts.h"

#include <gtest/gtest.h>

namespace {
using CatalogueTest = BuiltInTextsTest;

// Returns the catalogue entry for a code. A missing code fails the current test through
// `EXPECT_GE`. `qMax` then turns the -1 from `FindParam` into 0, so `at()` gets a valid index and
// returns the first entry instead of going out of range.
const TParam& Entry(int code)
{
    const int index = FindParam(code);
    EXPECT_GE(index, 0) << code;
    return ParDefs().at(qMax(index, 0));
}


// Every entry as the catalogue must hold it, in page order: the rows the
// parameters page, the value checks, the templates and the image files rely
// on. Written out from the catalogue's own table of codes, levels, limits,
// defaults and built-in Russian names, not from the code that builds it.
struct ExpectedEntry
{
    // The parameter code as the controller knows it, and the value `FindParam` searches for.
    int Code;
    quint8 Level;
    bool ReadOnly;
    quint8 Format;
    quint8 Decimals;
    // Limits and default are kept as the text the catalogue stores, with a comma as the decimal
    // separator, for example "2,55" for code 22. An empty string means the entry has no such
    // value.
    const char* Min;
    const char* Max;
    const char* Default;
    // `Name` and `Unit` are UTF-8 literals and are compared after `QString::fromUtf8`. `Unit` is
    // the suffix shown after the value and includes its leading comma, as in ", с".
    const char* Name;
    const char* Unit;
};

// One-letter and short aliases keep each table row on one line; they are the catalogue's own level
// and format constants.
constexpr quint8 D = LevelDevice, S = LevelSide, H = LevelHose;
constexpr quint8 Int = FormatInteger, Fix = FormatFixedPoint, Opt = FormatOptions, Ver = FormatVersion,
                 Pair = FormatDigitPair;

// Order matters because row i is checked against `ParDefs()[i]`. The first 44 rows exist in every
// mode and the last four only in internal mode. A new always-present entry therefore goes before
// the internal block, and `AlwaysPresent` must grow with it.
const ExpectedEntry ExpectedEntries[] = {
    {22, S, false, Fix, 2, "0", "2,55", "0", "Минимальная доза отпуска", ", л"},
    {32, S, false, Fix, 2, "0", "4,95", "0", "Момент выключения клапана снижения", ", л (дискретность - 0,05л)"},
    {579, H, true, Int, 0, "0", "9999", "", "Счетчик потерь связи с ТРК", ""},
    {3, D, true, Int, 0, "", "", "", "Версия протокола системы управления", ""},
    {4, D, true, Ver, 0, "", "", "", "Протокол и версия ПО", ""},
    {5, D, false, Opt, 0, "", "", "0", "Прямой пуск", ""},
    {6, D, false, Opt, 0, "", "", "0", "Использовать стандартный интерфейс RS-485", ""},
    {7, D, false, Opt, 0, "", "", "3", "Скорость обмена в режиме преобразования интерфейсов", ", бод"},
    {8, D, false, Opt, 0, "", "", "0", "Округление рублевой дозы", ""},
    {9, D, false, Opt, 0, "", "", "0", "Обмен с колонкой", ""},
    {10, D, false, Opt, 0, "", "", "0", "Тип КУП", ""},
    {11, D, false, Opt, 0, "", "", "1", "Режим данных от ТРК", ""},
    {12, D, false, Int, 0, "0", "60", "0", "Тайм-аут потери связи", ", с"},
    {13, D, false, Opt, 0, "", "", "0", "Данные отпуска", ""},
    {14, D, false, Opt, 0, "", "", "0", "Режим совместимости с ПО АЗС ПЛЮС", ""},
    {15, D, true, Int, 0, "0", "65535", "", "Номер релиза", ""},
    {16, D, true, Int, 0, "0", "255", "", "Проект", ""},
    {17, D, true, Int, 0, "0", "65535", "", "Вариант проекта", ""},
    {18, D, false, Opt, 0, "", "", "", "Сообщать о потере связи с ТРК", ""},
    {19, D, true, Int, 0, "1", "65535", "", "Счетчик включений", ""},
    {20, D, true, Int, 0, "0", "65535", "", "Счетчик успешных парковок", ""},
    {21, D, false, Opt, 0, "", "", "1", "Автоконфигурирование рукавов", ""},
    {23, D, false, Opt, 0, "", "", "0", "Тип протокола", ""},
    {24, D, false, Opt, 0, "", "", "2", "Десятичный коэффициент стоимости", ""},
    {25, D, false, Opt, 0, "", "", "0", "Использовать суммарные счетчики колонки", ""},
    {30, D, false, Fix, 2, "0", "0,5", "0", "Действие при дозе 0", ""},
    {31, D, false, Int, 0, "0", "3", "0", "Обработка цены для протокола ИСКРА", ""},
    {33, D, false, Pair, 0, "10", "60", "2 / 2", "Формат цены системы управления", ""},
    {34, D, false, Pair, 0, "10", "60", "4 / 2", "Формат стоимости системы управления", ""},
    {35, D, false, Opt, 0, "", "", "2", "Формат отображения суммы к оплате и цены", ""},
    {36, D, false, Int, 0, "0", "999", "999", "Тайм-аут разрешения долива", ", с"},
    {37, D, false, Int, 0, "0", "999", "999", "Тайм-аут разрешения налива", ", с"},
    {39, D, false, Pair, 0, "00", "99", "4 / 2", "Формат цены колонки", ""},
    {40, D, false, Pair, 0, "00", "99", "4 / 2", "Формат стоимости колонки", ""},
    {41, D, false, Pair, 0, "00", "99", "4 / 2", "Формат объема колонки", ""},
    {42, D, false, Opt, 0, "", "", "3", "Скорость обмена данными с системой управления", ", бод"},
    {43, D, false, Int, 0, "0", "999999", "0", "Скорость обмена данными с колонкой, бод", ", бод"},
    {44, D, false, Opt, 0, "", "", "0", "Инверсия состояния крана", ""},
    {45, D, false, Opt, 0, "", "", "0", "Прямой пуск ЭЦТЖ", ""},
    {46, D, false, Int, 0, "00", "20", "0", "Автоматически управлять разрешением кнопки ПУСК", ""},
    {47, D, false, Opt, 0, "", "", "0", "Автоматически посылать разрешение кнопки ПУСК", ""},
    {443, D, false, Pair, 0, "10", "60", "3 / 3", "Формат объема системы управления", ""},
    {500, D, false, Int, 0, "0", "999999", "9249", "Пароль администратора", ""},
    {581, D, false, Int, 0, "0", "200", "5", "Таймаут команды \"Сброс\"", ", с"},
    // Internal mode only; fixed names, no other texts.
    {547, D, false, Int, 0, "1", "15", "4", "***Количество попыток отправить пакет", ""},
    {548, D, false, Int, 0, "0", "1000", "0", "***Пауза между ответом и запросом", ""},
    {669, D, true, Int, 0, "0", "999999", "0", "***Остаток стека данных", ""},
    {670, D, true, Int, 0, "0", "999999", "0", "***Остаток стека вызовов", ""},
};
// Counting the table gives 44 rows from code 22 to code 581, so `FindParam(581)` returns 43 as the
// last of them. Rows from index 44 on are the internal ones.
constexpr qsizetype AlwaysPresent = 44;

void ExpectEntries(qsizetype count)
{
    // `ASSERT_EQ` leaves only this helper, not the test. A size mismatch therefore skips the field
    // comparisons rather than indexing past the end of either list.
    ASSERT_EQ(ParDefs().size(), count);
    for (qsizetype i = 0; i < count; ++i) {
        const ExpectedEntry& e = ExpectedEntries[i];
        const TParam& p = ParDefs()[i];
        // Tags every failure below with a 1-based position and the code, for example "entry 3,
        // code 579", so a mismatch can be found in the table.
        SCOPED_TRACE(testing::Message() << "entry " << i + 1 << ", code " << e.Code);
        EXPECT_EQ(p.Code, e.Code);
        EXPECT_EQ(p.Level, e.Level);
        EXPECT_EQ(p.ReadOnly, e.ReadOnly);
        // Every entry, including the internal ones, must be marked as listed on the page.
        EXPECT_TRUE(p.Listed);
        EXPECT_EQ(p.Format, e.Format);
        EXPECT_EQ(p.Decimals, e.Decimals);
        EXPECT_EQ(p.MinValue, QString::fromUtf8(e.Min));
        EXPECT_EQ(p.MaxValue, QString::fromUtf8(e.Max));
        EXPECT_EQ(p.DefaultValue, QString::fromUtf8(e.Default));
        EXPECT_EQ(p.Name, QString::fromUtf8(e.Name));
        EXPECT_EQ(p.UnitSuffix, QString::fromUtf8(e.Unit));
    }
}
} // namespace

TEST_F(CatalogueTest, EveryEntryInOrder)
{
    // The fixture leaves internal mode off, so exactly the 44 always-present rows are expected.
    ExpectEntries(AlwaysPresent);
}

TEST_F(CatalogueTest, EveryEntryInOrderWithTheInternalOnes)
{
    // The catalogue is reset first and internal mode is switched on before the texts are filled.
    // The catalogue is then built with the service entries, and names are taken from the built-in
    // table.
    ResetParDefs();
    ForceInternalMode(true);
    FillDefaultLangTable();
    ExpectEntries(std::size(ExpectedEntries));
    // The four internal entries from index 44 onward have fixed names, so neither a description
    // nor options may reach them.
    for (qsizetype i = AlwaysPresent; i < ParDefs().size(); ++i) {
        EXPECT_TRUE(ParDefs()[i].Description.isEmpty()) << i;
        EXPECT_TRUE(ParDefs()[i].Options.isEmpty()) << i;
    }
}

TEST_F(CatalogueTest, OptionListsOfEveryListEntry)
{
    // Every option-list entry with its whole option string: each choice in double quotes, choices
    // separated by semicolons.
    const struct
    {
        int Code;
        const char* Options;
    } lists[] = {
        {5, R"o("запрещен";"Тип 1";"Тип 2";"Тип 3")o"},
        {6, R"o("отключено";"включено")o"},
        {7, R"o("1200";"2400";"4800";"9600";"14400";"19200";"38400";"57600";"115200";"автомат.")o"},
        {8, R"o("с недоливом";"с переливом";"математическое";"со сдачей";"с недоливом M-25";"с переливом M-25";"без сдачи")o"},
        {9, R"o("отключен";"включен")o"},
        {10, R"o("КУП-1..14 (бензин)";"КУП-40 (АСН)";"КУП-20..21 (газ)";"КУП-46 (УТЭД)")o"},
        {11, R"o("литры";"деньги (4/2)";"деньги (3/3)";"деньги (как на табло ТРК)")o"},
        {13, R"o("остаток дозы";"отпущенная доза")o"},
        {14, R"o("отключен";"включен")o"},
        {18, R"o("нет";"да")o"},
        {21, R"o("отключено";"включено")o"},
        {23, R"o("Standart dart";"Full dart")o"},
        {24, R"o("0,01";"0,1";"1";"10";"100")o"},
        {25, R"o("нет";"да")o"},
        {35, R"o("сумма 5/0, цена 2/2";"сумма 4/1, цена 2/2";"сумма 5/2, цена 2/2";"сумма 7/0, цена 4/0";)o"
             R"o("сумма 3/2, цена 2/2";"сумма 5/0, цена 4/0";"сумма 5/1, цена 2/2";"сумма 4/2, цена 2/2";)o"
             R"o("сумма 6/0, цена 4/0";"сумма 5/2, цена 1/3";"сумма 6/1, цена 3/1";"сумма 5/1, цена 3/1")o"},
        {42, R"o("1200";"2400";"4800";"9600";"14400";"19200";"38400";"57600";"115200")o"},
        {44, R"o("отключена";"включена")o"},
        {45, R"o("отключен";"включен")o"},
        {47, R"o("нет";"да")o"},
    };
    // Collects each checked code so the next loop can require that every other entry has empty
    // options. A new option list must therefore also be added to `lists`, or this test fails.
    QList<int> listCodes;
    for (const auto& list : lists) {
        EXPECT_EQ(Entry(list.Code).Options, QString::fromUtf8(list.Options)) << list.Code;
        listCodes << list.Code;
    }
    // Only option lists carry options.
    for (const TParam& p : ParDefs())
        EXPECT_EQ(p.Options.isEmpty(), !listCodes.contains(p.Code)) << p.Code;
}

TEST_F(CatalogueTest, TextsComeFromTheParameterTable)
{
    // The fixture's built-in texts supply the name, unit, description and options. The catalogue
    // itself holds only codes, levels, limits and defaults.
    EXPECT_EQ(Entry(22).Name, QStringLiteral("Минимальная доза отпуска"));
    EXPECT_EQ(Entry(22).UnitSuffix, QStringLiteral(", л"));
    EXPECT_EQ(Entry(581).Name, QStringLiteral("Таймаут команды \"Сброс\""));
    EXPECT_EQ(Entry(581).Description, QStringLiteral("для технопроекта: 0 - сразу, 200 - выключено"));
    EXPECT_EQ(Entry(5).Options, QStringLiteral("\"запрещен\";\"Тип 1\";\"Тип 2\";\"Тип 3\""));
    EXPECT_EQ(Entry(24).Options, QStringLiteral("\"0,01\";\"0,1\";\"1\";\"10\";\"100\""));
    // Field 03 of code 11 is present in the table and is taken as written.
    EXPECT_EQ(Entry(11).Description, QStringLiteral("Описание параметра"));
    // No field 03 for codes 6 and 7: the key itself, as the lookup rule gives.
    EXPECT_EQ(Entry(6).Description, QStringLiteral("P0603"));
    EXPECT_EQ(Entry(7).Description, QStringLiteral("P0703"));
    // Only the entries with a unit column take field 04; code 30 has one in the
    // table but no unit in the catalogue.
    EXPECT_TRUE(Entry(30).UnitSuffix.isEmpty());
    EXPECT_TRUE(Entry(12).Options.isEmpty());
    // The units in the expected table belong to codes 7, 12, 22, 32, 36, 37, 42, 43 and 581, nine
    // in all. Code 30 does not count because its unit stays empty.
    int withUnit = 0;
    for (const TParam& p : ParDefs())
        withUnit += p.UnitSuffix.isEmpty() ? 0 : 1;
    EXPECT_EQ(withUnit, 9);
}

TEST_F(CatalogueTest, MissingKeyInALanguageFileShowsTheKey)
{
    // Language files are read as Windows-1251 bytes, so the text is converted with `ToCp1251`.
    // Keys are "P", the code in two digits and the field number: P0901 is the name of code 9 and
    // P0902 its options.
    IniFile ini;
    ini.LoadFromBytes(ToCp1251(QStringLiteral("[Params]\nP0901=Обмен\nP0902=нет\";\"да\n")));
    // Only code 9 is given, so every other entry falls back to its key text.
    LoadLanguage(ini);
    // Index 8 still holds code 8, because the order comes from the catalogue and not from the
    // language file. Its name becomes the key "P0801".
    EXPECT_EQ(ParDefs().at(8).Code, 8);
    EXPECT_EQ(ParDefs().at(8).Name, QStringLiteral("P0801"));
    EXPECT_EQ(Entry(9).Name, QStringLiteral("Обмен"));
    // The options were written without their outer quotes; loading adds them back, as
    // `QuoteOptions` does.
    EXPECT_EQ(Entry(9).Options, QStringLiteral("\"нет\";\"да\""));
}

TEST_F(CatalogueTest, InternalModeAddsTheServiceEntries)
{
    ResetParDefs();
    ForceInternalMode(true);
    FillDefaultLangTable();
    // 44 always-present entries plus 4 internal ones make 48. The internal ones follow in the
    // order 547, 548, 669, 670, which puts 669 at index 46.
    ASSERT_EQ(ParDefs().size(), 48);
    EXPECT_EQ(FindParam(669), 46);
    EXPECT_EQ(ParDefs().at(46).Name, QStringLiteral("***Остаток стека данных"));
    EXPECT_TRUE(ParDefs().at(46).ReadOnly);
    EXPECT_EQ(Entry(547).DefaultValue, QStringLiteral("4"));

    // A language switch keeps them and does not translate their names.
    IniFile ini;
    // A `[Params]` section with no keys at all, so no entry gets a translated text.
    ini.LoadFromBytes("[Params]\n");
    LoadLanguage(ini);
    // Loading a language must neither drop the internal entries nor add any.
    EXPECT_EQ(ParDefs().size(), 48);
    EXPECT_EQ(Entry(548).Name, QStringLiteral("***Пауза между ответом и запросом"));
}

TEST_F(CatalogueTest, InternalModeIsOffWhereTheWorkgroupCannotBeAsked)
{
#ifndef Q_OS_WIN
    // On non-Windows builds, a rebuilt catalogue must come up with internal mode off.
    ResetParDefs();
    EXPECT_FALSE(InternalModeOn());
#endif
    // Only the length and the all-uppercase form of `InternalWorkgroup` are checked, not its
    // value.
    EXPECT_EQ(QByteArray(InternalWorkgroup).size(), 5);
    EXPECT_EQ(QByteArray(InternalWorkgroup), QByteArray(InternalWorkgroup).toUpper());
}

TEST_F(CatalogueTest, FindParam)
{
    // Code 22 is the first row of the page order, so its index is 0.
    EXPECT_EQ(FindParam(22), 0);
    EXPECT_EQ(FindParam(581), 43);
    // 26 and 530 have no entry, and 669 is internal-only while the fixture keeps internal mode
    // off. 0 and -1 are not codes. 65536 + 22 shows that a code is not cut to 16 bits to land on
    // 22.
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
    // Every case passes side number 3 and hose address 17. The expected value therefore shows
    // which one was chosen, or 0 for the controller's own address.
    for (const auto& c : cases)
        EXPECT_EQ(ParamAddress(c.Direct, c.Code, 3, 17), c.Expected) << c.Code << (c.Direct ? " direct" : "");
    // The overload that takes the entry itself: side-level entry 22 with side 5 and hose 40 gives
    // the side number 5.
    EXPECT_EQ(ParamAddress(false, Entry(22), 5, 40), 5);
}

// `QuoteOptions` is a pure string function, so this test needs no fixture and no catalogue.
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
    // A missing leading or trailing quote is added, and a string that already has both is left
    // alone. An empty string becomes a pair of quotes. A lone quote counts as the opening one, so
    // only a closing quote is added.
    for (const auto& c : cases)
        EXPECT_EQ(QuoteOptions(c.In), c.Out) << c.In.toStdString();
}
