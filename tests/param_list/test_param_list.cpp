/*
 * Checks the parameter list model on its own, with no device: how Fill builds rows from the
 * catalogue, how rows are found by code, how CheckValue judges and converts typed text per format,
 * how the marks and looks of a row change, and how LoadValue takes template values. The fixture
 * fills the list once after the base setup, and each test works on the same rows by their codes.
 */
#include "base/lang_table.h"
#include "base/own_messages.h"
#include "param_list/param_list.h"
#include "params/param_catalogue.h"

#include "support/built_in_texts.h"

#include <gtest/gtest.h>

namespace {
class ParamListTest : public BuiltInTextsTest
{
protected:
    void SetUp() override
    {
        BuiltInTextsTest::SetUp();
        List.Fill();
    }
    // EXPECT_GE only records a failure and does not stop the test, so a missing code still returns
    // -1 and the caller goes on with that row index.
    int RowOf(int code) const
    {
        const int row = List.FindRowByCode(code);
        EXPECT_GE(row, 0) << code;
        return row;
    }

    ParamListModel List;
};
} // namespace

TEST_F(ParamListTest, RowsFollowTheCatalogue)
{
    // 44 rows in the default mode; the internal mode test below gets 48 from the same catalogue.
    ASSERT_EQ(List.RowCount(), 44);
    const struct
    {
        int Row;
        int Number;
        QString Code;
        QString Name;
    } rows[] = {
        {0, 1, "22", "Минимальная доза отпуска, л"},
        {3, 4, "03", "Версия протокола системы управления"},
        {7, 8, "07", "Скорость обмена в режиме преобразования интерфейсов, бод"},
        {41, 42, "443", "Формат объема системы управления"},
        {43, 44, "581", "Таймаут команды \"Сброс\", с"},
    };
    for (const auto& r : rows) {
        const ParamRow& row = List.Row(r.Row);
        EXPECT_EQ(row.Number, r.Number) << r.Row;
        EXPECT_EQ(row.CodeText, r.Code) << r.Row;
        EXPECT_EQ(row.NameText, r.Name) << r.Row;
        // For these sampled rows the catalogue index equals the row index, and Number is one
        // higher.
        EXPECT_EQ(row.CatalogueIndex, r.Row);
        EXPECT_TRUE(row.Value.isEmpty());
    }
}

TEST_F(ParamListTest, InternalEntriesGetRowsToo)
{
    // Internal mode is switched on, then the language table and the list are rebuilt in that
    // order, so the extra entries get rows and code 669 lands at row 46.
    ForceInternalMode(true);
    ResetLangTable();
    FillDefaultLangTable();
    List.Fill();
    EXPECT_EQ(List.RowCount(), 48);
    EXPECT_EQ(List.FindRowByCode(QStringLiteral("669")), 46);
}

TEST_F(ParamListTest, FindRowByCodeComparesTheCodeTextExactly)
{
    // The text overload matches the shown code text exactly, so the zero-padded "03" is found but
    // "3" is not; the int overload finds 500 at row 42.
    EXPECT_EQ(List.FindRowByCode(QStringLiteral("03")), 3);
    EXPECT_EQ(List.FindRowByCode(QStringLiteral("3")), -1);
    EXPECT_EQ(List.FindRowByCode(QStringLiteral("")), -1);
    EXPECT_EQ(List.FindRowByCode(QStringLiteral("26")), -1);
    EXPECT_EQ(List.FindRowByCode(500), 42);
    EXPECT_EQ(List.FindRowByCode(26), -1);
}

TEST_F(ParamListTest, CheckValueRunsTheEditorChecksForEveryFormat)
{
    const struct
    {
        int Code;
        QString Text;
        int Message;
        QString Display;
        QString Wire;
    } cases[] = {
        // Fixed point: parsed and formatted with the entry's decimals, so the
        // comma never just disappears ("2,5" is 2,50 l, not 0,25 l).
        {22, "2,5", 0, "2,50", "250"},
        {22, "2.5", 0, "2,50", "250"},
        {22, "1", 0, "1,00", "100"},
        {22, "2,55", 0, "2,55", "255"},
        {22, "0,05", 0, "0,05", "005"},
        {22, "2,545", MsgTooManyDecimals, "", ""},
        {22, "2,550", MsgTooManyDecimals, "", ""},
        {22, "2,56", 24, "", ""},
        {22, "abc", 67, "", ""},
        {22, "  ", 22, "", ""},
        {30, "-0", 0, "0,00", "000"},
        {32, "0.15", 0, "0,15", "015"},
        {32, "0,12", 25, "", ""},
        {32, "5", 24, "", ""},
        // Integers.
        {12, "abc", 23, "", ""},
        {12, "2", 24, "", ""},
        {12, "61", 24, "", ""},
        {12, "3", 0, "3", "3"},
        {12, "007", 0, "7", "7"},
        {12, "2,0", 23, "", ""},
        {43, "1234567", 24, "", ""},
        {500, "20000", 0, "20000", "20000"},
        // Option lists: the text must be one of the options.
        {7, "автомат.", 0, "автомат.", "9"},
        {24, "1", 0, "1", "8"},
        {24, "1000", MsgOptionNotFound, "", ""},
        {6, "", MsgOptionNotFound, "", ""},
        // Digit pairs, as the masked field or a cell shows them.
        {33, "4 / 2", 0, "4 / 2", "42"},
        {33, "6 / 0", 0, "6 / 0", "60"},
        {33, "0 / 9", 68, "", ""},
        {33, "4 / _", 67, "", ""},
        {33, "  /  ", 66, "", ""},
        {39, "0 / 5", 0, "0 / 5", "5"},
        // Read-only entries take nothing.
        {15, "5", 20, "", ""},
        {4, "A123", 20, "", ""},
    };
    // A Message of 0 means the text was accepted, with Display as the cell will show it and Wire
    // as it goes to the controller. For example, "2,5" on code 22 becomes "2,50" and wire "250",
    // while "0,05" keeps its leading zeros as "005". A refused text leaves both Display and Wire
    // empty.
    for (const auto& c : cases) {
        const RowValue value = List.CheckValue(RowOf(c.Code), c.Text);
        const std::string what = std::to_string(c.Code) + " " + c.Text.toStdString();
        EXPECT_EQ(value.Message, c.Message) << what;
        EXPECT_EQ(value.Display, c.Display) << what;
        EXPECT_EQ(value.Wire, c.Wire) << what;
    }
}

TEST_F(ParamListTest, CheckValueRefusesRowsWithoutEntry)
{
    // Any row index outside 0 to RowCount()-1, including one past the end, gives MsgNoEntry rather
    // than a check.
    EXPECT_EQ(List.CheckValue(-1, QStringLiteral("1")).Message, MsgNoEntry);
    EXPECT_EQ(List.CheckValue(List.RowCount(), QStringLiteral("1")).Message, MsgNoEntry);
}

TEST_F(ParamListTest, CheckMessagesNameTheValue)
{
    RowValue refused;
    refused.Message = MsgOptionNotFound;
    // MsgOptionNotFound puts the refused value into its text, while message 24 comes back as its
    // language string with the value left out.
    EXPECT_EQ(RowValueMessage(refused, QStringLiteral("да")),
              QStringLiteral("Значение \"да\" отсутствует в списке допустимых значений"));
    refused.Message = 24;
    EXPECT_EQ(RowValueMessage(refused, QStringLiteral("99")), LangString(24));
}

TEST_F(ParamListTest, MarksAndLooks)
{
    const int row = RowOf(12);
    const QString notSupported = LangString(19);
    const QString noAnswer = LangString(223);

    EXPECT_EQ(List.Look(row), RowLook::Normal);
    // A row with no value cannot be written, even though code 12 takes edits.
    EXPECT_FALSE(List.Writable(row)); // empty

    List.TakeEdit(row, List.CheckValue(row, QStringLiteral("5")), true);
    EXPECT_TRUE(List.Row(row).Changed);
    EXPECT_EQ(List.Row(row).Value, QStringLiteral("5"));
    EXPECT_TRUE(List.Writable(row));

    List.SetFailed(row, true);
    EXPECT_EQ(List.Look(row), RowLook::Failed);

    // A read replaces what was edited: the row shows the controller's value.
    List.TakeReadValue(row, noAnswer);
    EXPECT_FALSE(List.Row(row).Changed);
    EXPECT_FALSE(List.Row(row).Failed);
    // TakeReadValue clears both Changed and Failed. A marker text such as noAnswer shows the row
    // grey and makes it unwritable, and notSupported set directly does the same.
    EXPECT_EQ(List.Look(row), RowLook::Grey);
    EXPECT_FALSE(List.Writable(row));
    List.SetValue(row, notSupported);
    EXPECT_EQ(List.Look(row), RowLook::Grey);

    List.SetChanged(row, true);
    // TakeEdit with false stores the value but clears a Changed mark set before it.
    List.TakeEdit(row, List.CheckValue(row, QStringLiteral("9")), false);
    EXPECT_FALSE(List.Row(row).Changed);
    EXPECT_EQ(List.Row(row).Value, QStringLiteral("9"));

    const int readOnly = RowOf(15);
    List.SetValue(readOnly, QStringLiteral("5"));
    // A read-only entry stays unwritable whatever value it holds.
    EXPECT_FALSE(List.Writable(readOnly));
}

TEST_F(ParamListTest, RefillAndClearEmptyValuesAndMarks)
{
    const int row = RowOf(22);
    List.SetValue(row, QStringLiteral("2,55"));
    List.SetChanged(row, true);
    // ClearValues empties values and clears Changed; below, a refill with Fill also clears Failed.
    List.ClearValues();
    EXPECT_TRUE(List.Row(row).Value.isEmpty());
    EXPECT_FALSE(List.Row(row).Changed);

    List.SetValue(row, QStringLiteral("2,55"));
    List.SetFailed(row, true);
    List.Fill();
    EXPECT_TRUE(List.Row(row).Value.isEmpty());
    EXPECT_FALSE(List.Row(row).Failed);
}

TEST_F(ParamListTest, LoadValueTakesOnlyWhatCouldBeWritten)
{
    const struct
    {
        int Code;
        QString Text;
        int Message;
        QString Shown;
        bool Failed;
    } cases[] = {
        {22, "2,5", 0, "2,50", false},  // shown as it will be written
        {12, "abc", 23, "7", true},     // refused: the old text stays
        {7, "auto", MsgOptionNotFound, "7", true},
        {12, "", 0, "", false},         // unread when saved
        {15, "412", 0, "412", false},   // read-only: shown as it is
    };
    // Each case starts from the value "7", not failed and changed. An accepted text is stored as
    // Display, a refused one keeps "7" and sets Failed, and an empty text empties the cell.
    // Changed stays true in every case.
    for (const auto& c : cases) {
        const int row = RowOf(c.Code);
        List.SetValue(row, QStringLiteral("7"));
        List.SetFailed(row, false);
        List.SetChanged(row, true);
        const RowValue value = List.LoadValue(row, c.Text);
        const std::string what = std::to_string(c.Code) + " " + c.Text.toStdString();
        EXPECT_EQ(value.Message, c.Message) << what;
        EXPECT_EQ(List.Row(row).Value, c.Shown) << what;
        EXPECT_EQ(List.Row(row).Failed, c.Failed) << what;
        EXPECT_TRUE(List.Row(row).Changed) << what;
    }
}
