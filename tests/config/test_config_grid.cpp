// The configuration grid's rules without widgets: cell looks against the
// baseline, selection, clicks and keys, the address editor, hose count
// changes with the 48-hose limit, and the states after a read and after a
// template.
#include "base/lang_table.h"
#include "config/config_grid_model.h"
#include "templates/config_templates.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// A controller as a read leaves it: side 1 at address 10 with two hoses
// (addresses 21 on, 22 off), side 2 at address 11 with four hoses (31..34,
// all on), side 3 without an address and no hoses, the rest empty.
ConfigRecord ReadRecord(bool allowSideAddr = true)
{
    ConfigRecord config;
    config.AllowSideAddr = allowSideAddr ? 1 : 0;
    config.CountWritable = 1;
    ResetSides(config.Sides);
    for (SideRecord& side : config.Sides)
        side.Count = 0;
    config.Sides[0] = {10, 2, {}};
    config.Sides[0].Hoses[0] = {21, 1, 1};
    config.Sides[0].Hoses[1] = {22, 0, 1};
    config.Sides[1] = {11, 4, {}};
    for (int h = 0; h < 4; ++h)
        config.Sides[1].Hoses[h] = {std::uint8_t(31 + h), 1, 1};
    for (int s = 2; s < SideCountMax; ++s)
        config.Sides[s].Addr = s == 2 ? NoAddress : std::uint8_t(10 + s);
    if (!allowSideAddr)
        for (SideRecord& side : config.Sides)
            side.Addr = NoAddress;
    return config;
}

class ConfigGridTest : public ::testing::Test
{
protected:
    ConfigGridTest() { FillDefaultLangTable(); }

    // What a successful read does: both copies filled, then the grid.
    void Read(const ConfigRecord& config)
    {
        Current = config;
        Known = config.Sides;
        Model.FillConfigGrid();
    }

    const HoseRecord& Slot(int side, int slot) const { return Current.Sides[side - 1].Hoses[slot - 1]; }

    ConfigRecord Current;
    Sides Known;
    ConfigGridModel Model {Current, Known};
};

TEST_F(ConfigGridTest, StartsEmptyWithTheBaselineEqualToTheRecord)
{
    EXPECT_EQ(Model.FixedColumns(), 2);
    EXPECT_EQ(Current.TotalHoses, 0u);
    for (int row = 1; row <= SideCountMax; ++row) {
        EXPECT_EQ(Current.Sides[row - 1].Count, 0);
        EXPECT_EQ(Model.CountBoxValue(row), 0);
        EXPECT_FALSE(Model.CountBoxEnabled(row));
        EXPECT_EQ(Model.CellText(1, row), QString());
        EXPECT_EQ(Model.CellText(2, row), QStringLiteral("255"));
    }
    EXPECT_EQ(Known, Current.Sides);
    EXPECT_EQ(Model.SelectedCell(), QPoint(-1, -1));
}

TEST_F(ConfigGridTest, FillAfterARead)
{
    Read(ReadRecord());
    EXPECT_EQ(Model.FixedColumns(), 1);
    EXPECT_EQ(Current.TotalHoses, 6u);
    EXPECT_EQ(Model.CellText(1, 1), QStringLiteral("10"));
    EXPECT_EQ(Model.CellText(1, 3), QString()); // no address
    EXPECT_EQ(Model.CellText(2, 1), QStringLiteral("21"));
    EXPECT_EQ(Model.CellText(5, 2), QStringLiteral("34"));
    EXPECT_EQ(Model.CountBoxValue(2), 4);
    EXPECT_TRUE(Model.CountBoxEnabled(2));
    EXPECT_EQ(Current.Sides, Known); // nothing differs from the controller

    // A controller whose counts cannot change: the boxes stay disabled.
    ConfigRecord fixed = ReadRecord();
    fixed.CountWritable = 0;
    Read(fixed);
    EXPECT_FALSE(Model.CountBoxEnabled(1));

    // A failed read leaves side 1's count unknown: the empty grid.
    ConfigRecord failed;
    ResetSides(failed.Sides);
    Read(failed);
    for (int row = 1; row <= SideCountMax; ++row) {
        EXPECT_EQ(Model.CountBoxValue(row), 0);
        EXPECT_FALSE(Model.CountBoxEnabled(row));
        for (int column = 1; column <= 9; ++column)
            EXPECT_EQ(Model.CellText(column, row), QString());
    }
    EXPECT_EQ(Model.FixedColumns(), 2);
    EXPECT_EQ(Current.TotalHoses, 0u);
}

// A read that shows its sides as they come, then finishes, leaves the grid
// as one fill after the read would, whatever the grid showed before.
TEST(ConfigGridSideBySideTest, EndsAsAWholeFillDoes)
{
    FillDefaultLangTable();
    ConfigRecord threeSides = ReadRecord();
    for (int s = 3; s < SideCountMax; ++s)
        threeSides.Sides[s] = {NoAddress, 0, {}};
    ConfigRecord countsFixedAtTheEnd = ReadRecord();
    countsFixedAtTheEnd.CountWritable = 0;
    const struct
    {
        const char* Name;
        ConfigRecord Record;
        std::vector<int> Shown;
        // What the count boxes were shown with side by side.
        int WritableWhileShown;
    } cases[] = {
        {"every side shown", ReadRecord(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1},
        {"a controller of three sides", threeSides, {1, 2, 3}, 1},
        {"no side shown yet", ReadRecord(), {}, 1},
        {"counts found fixed after the last side", countsFixedAtTheEnd, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1},
        {"no side addresses", ReadRecord(false), {1, 2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ConfigRecord wholeCurrent;
        Sides wholeKnown;
        ConfigGridModel whole(wholeCurrent, wholeKnown);
        wholeCurrent = c.Record;
        wholeKnown = c.Record.Sides;
        whole.FillConfigGrid();

        // The grid shows an earlier read of another controller first.
        ConfigRecord current;
        Sides known;
        ConfigGridModel model(current, known);
        current = ReadRecord();
        for (SideRecord& side : current.Sides)
            side = {77, 3, {HoseRecord {91, 1, 1}, HoseRecord {92, 1, 1}, HoseRecord {93, 0, 1}}};
        known = current.Sides;
        model.FillConfigGrid();

        current = c.Record;
        current.CountWritable = c.WritableWhileShown;
        known = c.Record.Sides;
        std::array<bool, SideCountMax> shown {};
        for (const int side : c.Shown) {
            model.ShowSide(side);
            shown[std::size_t(side - 1)] = true;
        }
        current.CountWritable = c.Record.CountWritable;
        model.FinishSideBySide(shown);

        EXPECT_EQ(current, wholeCurrent);
        for (int row = 1; row <= SideCountMax; ++row) {
            EXPECT_EQ(model.CountBoxValue(row), whole.CountBoxValue(row)) << "row " << row;
            EXPECT_EQ(model.CountBoxEnabled(row), whole.CountBoxEnabled(row)) << "row " << row;
            for (int column = ConfigGridModel::AddressColumn; column <= ConfigGridModel::LastHoseColumn; ++column)
                EXPECT_EQ(model.CellText(column, row), whole.CellText(column, row)) << "row " << row << " column " << column;
        }
    }
}

TEST_F(ConfigGridTest, CellLooks)
{
    Read(ReadRecord());
    Current.Sides[1].Hoses[2].Checked = 0; // side 2, slot 3 now differs from the controller
    Current.Sides[0].Addr = 99;            // so does side 1's address

    const CellLook caption {.Caption = true};
    const CellLook white {.Background = CellColour::White, .Font = CellColour::Black};
    struct Case { const char* Name; int Column; int Row; bool Focused; CellLook Look; };
    CellLook on = white;
    on.Image = CellImage::Checked;
    CellLook offYellow = white;
    offYellow.Background = CellColour::Yellow;
    offYellow.Image = CellImage::NotChecked;
    CellLook address = white;
    address.Background = CellColour::Yellow;
    address.Bold = true;
    address.RightBorder = true;
    CellLook noAddress = address;
    noAddress.Background = CellColour::ButtonFace;
    const CellLook hidden {.Background = CellColour::ButtonFace, .Font = CellColour::ButtonFace};
    CellLook noHose = hidden;
    noHose.ShowText = false;
    const Case cases[] = {
        {"corner", 0, 0, false, caption},
        {"slot caption", 3, 0, false, caption},
        {"side caption", 0, 5, false, caption},
        {"switched-on hose as on the controller", 2, 1, false, on},
        {"hose switched off here", 4, 2, false, offYellow},
        {"changed side address: bold, yellow, border", 1, 1, false, address},
        {"side without address keeps the button face", 1, 3, false, noAddress},
        {"slot beyond the count looks empty", 4, 1, false, noHose},
        {"count column", 10, 1, false, hidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Model.Look(c.Column, c.Row, c.Focused), c.Look);
    }

    // A slot within the count that holds no hose is filled instead of
    // showing "255".
    Current.Sides[0].Count = 3;
    EXPECT_TRUE(Model.IsActive(4, 1));
    const CellLook empty = Model.Look(4, 1, false);
    EXPECT_EQ(Model.CellText(4, 1), QStringLiteral("255"));
    EXPECT_FALSE(empty.ShowText);
    EXPECT_EQ(empty.Background, CellColour::ButtonFace);
    EXPECT_EQ(empty.Image, CellImage::None);
}

TEST_F(ConfigGridTest, AddressColumnIsFixedWithoutSideAddresses)
{
    Read(ReadRecord(false));
    EXPECT_EQ(Model.FixedColumns(), 2);
    EXPECT_TRUE(Model.Look(1, 1, false).Caption);
    EXPECT_FALSE(Model.CanSelect(1, 1));
    EXPECT_EQ(Model.Press(1, 1, false), ConfigGridModel::PressAction::None);
    EXPECT_EQ(Model.SelectedCell(), QPoint(-1, -1));
    EXPECT_TRUE(Model.CanSelect(2, 1));
}

TEST_F(ConfigGridTest, SelectionFollowsTheCounts)
{
    Read(ReadRecord());
    struct Case { int Column; int Row; bool Selectable; };
    const Case cases[] = {
        {0, 1, false}, {1, 0, false}, {1, 1, true}, {3, 1, true}, {4, 1, false},
        {5, 2, true}, {6, 2, false}, {10, 2, false},
        {1, 4, true},  // a side without hoses: its address still
        {2, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Model.CanSelect(c.Column, c.Row), c.Selectable) << c.Column << "," << c.Row;

    // The address of a side without one is not edited; a side with none of
    // its hoses is.
    EXPECT_EQ(Model.Press(1, 3, false), ConfigGridModel::PressAction::None);
    EXPECT_EQ(Model.Press(1, 4, false), ConfigGridModel::PressAction::OpenEditor);
    EXPECT_EQ(Model.SelectedCell(), QPoint(1, 4));
    EXPECT_TRUE(Model.CanEditSelected());
    // Space does nothing on an address.
    const ConfigRecord before = Current;
    EXPECT_FALSE(Model.ToggleSelected());
    EXPECT_EQ(Current, before);
}

TEST_F(ConfigGridTest, ImageClickAndSpaceToggleAHoseElsewhereTheEditorOpens)
{
    Read(ReadRecord());
    EXPECT_EQ(Model.Press(2, 1, true), ConfigGridModel::PressAction::Toggled);
    EXPECT_EQ(Slot(1, 1).Checked, 0);
    EXPECT_FALSE(Model.EqualsBaseline(2, 1));
    EXPECT_EQ(Model.Press(2, 1, false), ConfigGridModel::PressAction::OpenEditor);
    EXPECT_EQ(Slot(1, 1).Checked, 0);
    EXPECT_TRUE(Model.ToggleSelected());
    EXPECT_EQ(Slot(1, 1).Checked, 1);
    EXPECT_TRUE(Model.EqualsBaseline(2, 1)); // back to what the controller holds

    // A slot hidden by a smaller count since it was selected stays as it is.
    Model.Select(5, 2);
    ASSERT_TRUE(Model.ChangeHoseCount(2, 4, 2));
    EXPECT_FALSE(Model.ToggleSelected());
    EXPECT_FALSE(Model.CanEditSelected());
    EXPECT_EQ(Slot(2, 4).Checked, 1);
}

TEST_F(ConfigGridTest, TypedAddresses)
{
    Read(ReadRecord());
    struct Case { const char* Typed; bool Stored; std::uint8_t Address; };
    const Case cases[] = {
        {"0", false, 21}, {"128", false, 21}, {"ab", false, 21}, {"-5", false, 21}, {"", false, 21},
        {"1,5", false, 21}, {"007", true, 7}, {"127", true, 127}, {"1", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        Current.Sides[0].Hoses[0].Addr = 21;
        Model.EditorFocused();
        EXPECT_EQ(Model.FinishEdit(2, 1, QString::fromLatin1(c.Typed)), c.Stored);
        EXPECT_EQ(Slot(1, 1).Addr, c.Address);
        if (c.Stored) {
            EXPECT_EQ(Model.CellText(2, 1), QString::fromLatin1(c.Typed)); // as typed
        }
    }

    // The side address column takes 1..99: a side above 99 would make the
    // next read take the controller for one without side addresses.
    const struct
    {
        const char* Typed;
        bool Stored;
    } sideCases[] = {{"99", true}, {"100", false}, {"120", false}, {"0", false}, {"1", true}};
    for (const auto& c : sideCases) {
        SCOPED_TRACE(c.Typed);
        Current.Sides[1].Addr = 7;
        Model.EditorFocused();
        EXPECT_EQ(Model.FinishEdit(1, 2, QString::fromLatin1(c.Typed)), c.Stored);
        EXPECT_EQ(Current.Sides[1].Addr, c.Stored ? QByteArray(c.Typed).toInt() : 7);
    }
    Model.EditorFocused();
    EXPECT_TRUE(Model.FinishEdit(1, 2, QStringLiteral("42")));
    EXPECT_EQ(Current.Sides[1].Addr, 42);

    // Escape: the focus loss that follows stores nothing; the next opening
    // starts afresh.
    Model.EditorFocused();
    Model.CancelEdit();
    EXPECT_FALSE(Model.FinishEdit(1, 2, QStringLiteral("43")));
    EXPECT_EQ(Current.Sides[1].Addr, 42);
    Model.EditorFocused();
    Model.AcceptEdit();
    EXPECT_TRUE(Model.FinishEdit(1, 2, QStringLiteral("11")));
    EXPECT_TRUE(Model.EqualsBaseline(1, 2)); // back to the controller's value
}

TEST_F(ConfigGridTest, RaisingACountGivesNewSlotsTheirNumbersSwitchedOff)
{
    Read(ReadRecord());
    ASSERT_TRUE(Model.ChangeHoseCount(1, 2, 4));
    EXPECT_EQ(Current.Sides[0].Count, 4);
    EXPECT_EQ(Model.CountBoxValue(1), 4);
    EXPECT_EQ(Current.TotalHoses, 8u);
    for (int slot : {3, 4}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(Slot(1, slot), (HoseRecord {std::uint8_t(slot), 0, 1}));
        EXPECT_EQ(Model.CellText(slot + 1, 1), QString::number(slot));
        EXPECT_EQ(Model.Look(slot + 1, 1, false).Background, CellColour::Yellow);
        EXPECT_EQ(Model.Look(slot + 1, 1, false).Image, CellImage::NotChecked);
    }
    EXPECT_EQ(Slot(1, 5).Enabled, 0);

    // Lowering the count again forgets them: they were never on the controller.
    ASSERT_TRUE(Model.ChangeHoseCount(1, 4, 2));
    EXPECT_EQ(Slot(1, 3), HoseRecord {});
    EXPECT_TRUE(Model.EqualsBaseline(3 + 1, 1));
}

TEST_F(ConfigGridTest, HosesKnownOnTheControllerComeBackUnchanged)
{
    Read(ReadRecord());
    Current.Sides[1].Hoses[3].Checked = 0; // edited before hiding
    ASSERT_TRUE(Model.ChangeHoseCount(2, 4, 1));
    EXPECT_EQ(Current.TotalHoses, 3u);
    EXPECT_FALSE(Model.IsActive(3, 2));
    EXPECT_EQ(Slot(2, 3).Addr, 33);
    EXPECT_EQ(Slot(2, 3).Enabled, 0);

    ASSERT_TRUE(Model.ChangeHoseCount(2, 1, 4));
    EXPECT_EQ(Slot(2, 3), (HoseRecord {33, 1, 1}));
    EXPECT_EQ(Model.Look(4, 2, false).Background, CellColour::White);
    EXPECT_EQ(Slot(2, 4), (HoseRecord {34, 0, 1})); // the edit survived
    EXPECT_EQ(Model.Look(5, 2, false).Background, CellColour::Yellow);
}

// What closing the window would lose: each count, address and hose within
// the count that differs from the controller's; a change undone counts no
// more.
TEST_F(ConfigGridTest, UnwrittenChangesCountWhatDiffersFromTheController)
{
    const struct
    {
        const char* What;
        std::function<void(ConfigGridModel&, ConfigRecord&)> Edit;
        int Changes;
    } cases[] = {
        {"nothing", [](ConfigGridModel&, ConfigRecord&) {}, 0},
        {"a side address", [](ConfigGridModel& m, ConfigRecord&) { m.FinishEdit(1, 2, QStringLiteral("40")); }, 1},
        {"a hose address and another hose switched off",
         [](ConfigGridModel& m, ConfigRecord&) {
             m.FinishEdit(2, 1, QStringLiteral("99"));
             m.ToggleChecked(3, 2);
         },
         2},
        {"a count raised: the count and two new hoses",
         [](ConfigGridModel& m, ConfigRecord&) { m.ChangeHoseCount(1, 2, 4); }, 3},
        {"a count lowered: the count alone", [](ConfigGridModel& m, ConfigRecord&) { m.ChangeHoseCount(2, 4, 1); }, 1},
        {"a count lowered and raised back",
         [](ConfigGridModel& m, ConfigRecord&) {
             m.ChangeHoseCount(2, 4, 1);
             m.ChangeHoseCount(2, 1, 4);
         },
         0},
        {"a hose toggled twice",
         [](ConfigGridModel& m, ConfigRecord&) {
             m.ToggleChecked(2, 1);
             m.ToggleChecked(2, 1);
         },
         0},
        // Beyond the count a slot is neither shown nor written.
        {"a hidden slot", [](ConfigGridModel&, ConfigRecord& c) { c.Sides[0].Hoses[6].Addr = 7; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Read(ReadRecord());
        c.Edit(Model, Current);
        EXPECT_EQ(Model.UnwrittenChanges(), c.Changes);
    }
    // An address edited while the controller keeps no side addresses is no
    // change it could take.
    Read(ReadRecord(false));
    Current.Sides[0].Addr = 50;
    EXPECT_EQ(Model.UnwrittenChanges(), 0);
}

TEST_F(ConfigGridTest, FortyEightHosesAtMost)
{
    struct Case { const char* Name; int Total; int Row; int From; int To; bool Allowed; };
    const Case cases[] = {
        {"at 48, one more", 48, 1, 4, 5, false},
        {"at 47, one more", 47, 1, 3, 4, true},
        {"at 47, two more", 47, 1, 3, 5, false},
        {"at 48, one less", 48, 2, 4, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ConfigRecord full = ReadRecord();
        for (int s = 0; s < SideCountMax; ++s) {
            full.Sides[s].Count = 4;
            for (int h = 0; h < 4; ++h)
                full.Sides[s].Hoses[h] = {std::uint8_t(s * 4 + h + 1), 1, 1};
        }
        full.Sides[0].Count = std::uint8_t(4 - (48 - c.Total));
        Read(full);
        ASSERT_EQ(Current.TotalHoses, std::uint32_t(c.Total));
        ASSERT_EQ(Model.CountBoxValue(c.Row), c.From);
        const ConfigRecord before = Current;
        QStringList warnings;
        const auto connection = QObject::connect(&Model, &ConfigGridModel::HoseLimitReached,
                                                 [&](const QString& text) { warnings << text; });
        EXPECT_EQ(Model.ChangeHoseCount(c.Row, c.From, c.To), c.Allowed);
        QObject::disconnect(connection);
        if (c.Allowed) {
            EXPECT_EQ(Current.TotalHoses, std::uint32_t(c.Total + c.To - c.From));
            EXPECT_TRUE(warnings.isEmpty());
        } else {
            EXPECT_EQ(Current, before);
            EXPECT_EQ(Model.CountBoxValue(c.Row), c.From); // the box keeps its value
            EXPECT_EQ(warnings, QStringList {LangString(1)});
        }
    }
}

TEST_F(ConfigGridTest, AllHosesOnOrOffWithinTheCounts)
{
    Read(ReadRecord());
    Current.Sides[0].Hoses[5] = {60, 0, 0}; // beyond the count
    Model.SetAllHosesChecked(true);
    EXPECT_EQ(Slot(1, 2).Checked, 1);
    EXPECT_EQ(Slot(1, 6).Checked, 0);
    Model.SetAllHosesChecked(false);
    for (int h = 1; h <= 4; ++h)
        EXPECT_EQ(Slot(2, h).Checked, 0);
    EXPECT_EQ(Model.Look(2, 2, false).Background, CellColour::Yellow);
}

TEST_F(ConfigGridTest, LoadedTemplateBecomesTheBaseline)
{
    // The grid is full (12 x 4) before a template of 8 + 0 + 10 x 4 comes:
    // the new total is checked as a whole, never side by side.
    ConfigRecord full = ReadRecord();
    for (SideRecord& side : full.Sides)
        side.Count = 4;
    Read(full);
    ASSERT_EQ(Current.TotalHoses, 48u);

    Sides loaded;
    ResetSides(loaded);
    loaded[0].Count = 8;
    for (int h = 0; h < 8; ++h)
        loaded[0].Hoses[h] = {std::uint8_t(h + 1), 1, 1};
    loaded[1].Count = 0;
    for (int s = 2; s < SideCountMax; ++s) {
        loaded[s].Addr = std::uint8_t(s + 1);
        loaded[s].Count = 4;
        for (int h = 0; h < 4; ++h)
            loaded[s].Hoses[h] = {std::uint8_t(10 * s + h), 0, 1};
    }
    loaded[11].Count = CountUnknown; // a side whose count box was disabled
    for (int h = 0; h < 4; ++h)
        loaded[11].Hoses[h] = {};
    Current.Sides = loaded;
    Known = loaded;
    Model.ShowLoadedTemplate();

    EXPECT_EQ(Current.Sides[0].Count, 8);
    EXPECT_EQ(Model.CountBoxValue(1), 8);
    EXPECT_TRUE(Model.CountBoxEnabled(1));
    EXPECT_EQ(Current.Sides[1].Count, 0);
    EXPECT_EQ(Current.Sides[11].Count, 4);
    EXPECT_EQ(Known[11].Count, 4);
    EXPECT_FALSE(Model.CountBoxEnabled(12));
    EXPECT_EQ(Current.TotalHoses, 48u);
    EXPECT_EQ(Model.CellText(9, 1), QStringLiteral("8"));
    EXPECT_EQ(Model.CellText(1, 3), QStringLiteral("3"));
    for (int row = 1; row <= 11; ++row)
        for (int column = 1; column <= 9; ++column)
            EXPECT_TRUE(Model.EqualsBaseline(column, row)) << column << "," << row;

    // What is shown does not depend on what the boxes showed before.
    const ConfigRecord first = Current;
    Current.Sides = loaded;
    Known = loaded;
    Model.ShowLoadedTemplate();
    EXPECT_EQ(Current, first);
}

TEST_F(ConfigGridTest, TheCommandLineLaysOutATemplateAsTheGridDoes)
{
    Sides loaded;
    ResetSides(loaded);
    loaded[0].Count = 3; // slot 2 without an address, slot 5 beyond the count
    loaded[0].Hoses[0] = {11, 1, 0};
    loaded[0].Hoses[2] = {13, 0, 1};
    loaded[0].Hoses[4] = {15, 1, 1};
    loaded[1].Count = CountUnknown;
    loaded[1].Hoses[3] = {24, 1, 0};
    loaded[2].Count = 0;
    Current.Sides = loaded;
    Known = loaded;
    Model.ShowLoadedTemplate();

    Sides laidOut = loaded;
    LayOutTemplateSides(laidOut);
    EXPECT_EQ(laidOut, Current.Sides);
    EXPECT_EQ(laidOut[0].Hoses[1], (HoseRecord {2, 0, 1}));
    EXPECT_EQ(laidOut[1].Count, 4);
}

TEST(TemplateSidesTest, CountsThatCanBeShown)
{
    struct Case { const char* Name; std::array<int, 12> Counts; bool Usable; };
    const Case cases[] = {
        {"all unknown: 12 x 4", {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, true},
        {"48", {8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0}, true},
        {"49", {8, 8, 8, 8, 8, 8, 1, 0, 0, 0, 0, 0}, false},
        {"nine on a side", {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"a byte left over from a large number", {200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"unknown counts as 4", {8, 8, 8, 8, 8, 255, 255, 0, 0, 0, 0, 0}, true},
        {"unknown counts as 4, one too many", {8, 8, 8, 8, 8, 255, 255, 1, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        Sides sides;
        ResetSides(sides);
        for (int s = 0; s < SideCountMax; ++s)
            sides[s].Count = std::uint8_t(c.Counts[s]);
        EXPECT_EQ(TemplateSidesUsable(sides), c.Usable) << c.Name;
    }
}

TEST(CellEditCharTest, Filter)
{
    struct Case { QChar Typed; std::optional<QChar> Kept; };
    const Case cases[] = {
        {QLatin1Char('7'), QLatin1Char('7')}, {QLatin1Char('.'), QLatin1Char(',')},
        {QLatin1Char(','), QLatin1Char(',')}, {QLatin1Char('-'), QLatin1Char('-')},
        {QLatin1Char('\b'), QLatin1Char('\b')}, {QLatin1Char('a'), std::nullopt},
        {QLatin1Char(' '), std::nullopt}, {QLatin1Char('+'), std::nullopt},
        {QChar(0x0663), std::nullopt}, // an Arabic-Indic digit is no decimal digit here
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellEditChar(c.Typed), c.Kept) << int(c.Typed.unicode());
}

TEST(CellImageTest, ImageSitsLeftAndCentredVertically)
{
    EXPECT_EQ(ConfigGridModel::ImageRect(QRect(64, 24, 63, 23), QSize(13, 13)), QRect(65, 29, 13, 13));
    EXPECT_EQ(ConfigGridModel::ImageRect(QRect(0, 0, 64, 24), QSize(13, 13)), QRect(1, 5, 13, 13));
}
} // namespace
