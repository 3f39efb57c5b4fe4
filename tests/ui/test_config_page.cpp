// The configuration page against the virtual controller: the read button
// (a controller that answers and one that does not), edits in the grid with
// the colours the cells are drawn in, the count boxes, the corner menu, the
// write button, and configuration templates through the tool buttons and the
// templates dialog.
#include "support/ui_test_env.h"

#include "app/fatal_dialog.h"
#include "app/main_window.h"
#include "base/message_format.h"
#include "config/config_io.h"
#include "link/commands.h"
#include "session/session.h"
#include "sim/demo_port.h"
#include "support/config_template_text.h"
#include "support/held_window.h"
#include "support/recording_clock.h"
#include "templates/config_templates.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/status_line.h"
#include "ui/config/config_page.h"
#include "ui/link/port_dialog.h"
#include "ui/templates/config_templates_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
// Fixture for the configuration page on the virtual controller. SetUp keeps pointers to the page
// and its grid. The helpers turn a (column, row) cell into points in the grid's viewport.
// Grid->item takes the row first, while CellRect, Click and DrawnColour take the column first. For
// example, cell (4,1) is item(1, 4).
class ConfigPageTest : public DemoWindowTest
{
protected:
    void SetUp() override
    {
        // Window belongs to the base fixture, so the base SetUp has to run before Window is used
        // on the next lines.
        DemoWindowTest::SetUp();
        Page = &Window->Configuration();
        // The clock goes into the session before any operation starts. Every wait in a write then
        // runs on Clock, and tests read its NowMs and Sleeps afterwards instead of waiting in real
        // time.
        Window->CurrentSession().SetClock(Clock);
        Grid = &Page->Grid();
    }

    ConfigRecord& Config() const { return Window->CurrentSession().CurrentConfig; }
    // The sides as last read from or written to the controller, or loaded from a template. Cells
    // that match them are drawn white and cells that differ are drawn yellow.
    Sides& Known() const { return Window->CurrentSession().LastKnownSides; }
    TfConfTempl& TemplatesDialog() const { return Page->TemplatesDialog(); }
    // The folder is not created here. Tests that need it call mkpath themselves, and
    // TemplatesThatCannotBeLoaded counts on it being absent at first.
    QString TemplatesDir() const { return QDir(Data.path()).filePath(QStringLiteral("ConfigTemplates")); }
    QString TemplateFile(const QString& file) const { return QDir(TemplatesDir()).filePath(file); }

    // The virtual controller's start: sides 1 and 2 at addresses 1 and 2
    // with four hoses each (addresses 1..8, all on), no other hoses.
    void ReadFromController()
    {
        // The read button stays disabled until a port is open, so the port has to be opened before
        // the click.
        OpenPort();
        QTest::mouseClick(Find<QPushButton>("bbReadConfig"), Qt::LeftButton);
        // An ASSERT in a helper returns only from the helper. Callers go on after a failed read,
        // but the failure is still reported.
        ASSERT_TRUE(Grid->isEnabled());
    }

    // CellRect is in viewport coordinates, which is where the clicks and context menus below are
    // sent.
    QPoint CellCentre(int column, int row) const { return Grid->CellRect(column, row).center(); }
    // A point of the cell away from its text and its image.
    QPoint CellEdge(int column, int row) const
    {
        // For a cell rect at (0,0) sized 64x20, right() is 63, so the point is (59,3).
        const QRect rect = Grid->CellRect(column, row);
        return QPoint(rect.right() - 4, rect.top() + 3);
    }
    QPoint ImagePoint(int column, int row) const
    {
        // The image rect for a 13x13 picture inside the cell. A click at its centre toggles the
        // hose's Checked flag instead of opening the editor.
        return ConfigGridModel::ImageRect(Grid->CellRect(column, row), QSize(13, 13)).center();
    }

    // The colour the grid shows at a cell's edge, as drawn on the screen.
    QColor DrawnColour(int column, int row) const
    {
        // grab() renders the whole grid widget, frame included, so the viewport point has to be
        // mapped into grid coordinates before the pixel is read.
        const QImage image = Grid->grab().toImage();
        return image.pixelColor(Grid->viewport()->mapTo(Grid, CellEdge(column, row)));
    }

    void Click(int column, int row, const QPoint& at)
    {
        // Failures inside the click are tagged with the cell, which matters in the looped cases.
        SCOPED_TRACE(QStringLiteral("cell %1,%2").arg(column).arg(row).toStdString());
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // The editor is a child of the grid found by name. It exists before any edit, so tests check
    // isVisible rather than a null pointer.
    QLineEdit* Editor() const { return Grid->findChild<QLineEdit*>(QStringLiteral("CellEdit")); }

    // Types into a cell through the editor, ending with the key given.
    void TypeIntoCell(int column, int row, const QString& text, Qt::Key end = Qt::Key_Return)
    {
        Click(column, row, CellEdge(column, row));
        ASSERT_TRUE(Editor()->isVisible());
        // Selecting everything first makes the typed text replace the cell's text. Return commits
        // the edit and Escape discards it.
        Editor()->selectAll();
        QTest::keyClicks(Editor(), text);
        QTest::keyClick(Editor(), end);
    }

    void SendContextMenu(QWidget* viewport, const QPoint& at)
    {
        // The position is viewport-local and the global position is derived from it. sendEvent
        // delivers the event synchronously, so the menu's visibility can be checked right after.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
    }

    int WriteRequests() const
    {
        int writes = 0;
        // Counts the frames whose fourth byte is 'B'. The size check keeps frame[3] in range.
        // Tests compare this count with the number of hoses they edited.
        for (const QByteArray& frame : Demo().Controller().Requests())
            writes += frame.size() > 3 && frame[3] == 'B' ? 1 : 0;
        return writes;
    }

    void SaveTemplateAs(const QString& name)
    {
        // The stub answers the modal name prompt, so the answer has to be queued before the click
        // that asks for it.
        Dialogs.AnswerInput(name);
        QTest::mouseClick(Find<QToolButton>("sbSaveTempl"), Qt::LeftButton);
    }

    RecordingClock Clock;
    ConfigPage* Page = nullptr;
    ConfigGrid* Grid = nullptr;
};

// The colour drawn for a cell that matches the known sides.
const QColor White(255, 255, 255);
// The colour drawn for a cell edited away from the known sides.
const QColor Yellow(255, 255, 0);

// The colour of cells that hold no hose: beyond a side's count, or on a side with none.
QColor ButtonFace()
{
    return CellColourValue(CellColour::ButtonFace);
}

TEST_F(ConfigPageTest, ComponentsAndStartState)
{
    for (const char* name : {"tsConfig", "StringGrid1", "CellEdit", "bbReadConfig", "bbWriteConfig", "cbSkip",
                             "ImChecked", "ImNotChecked", "seCount1", "seCount12"})
        EXPECT_NE(Find(name), nullptr) << name;
    EXPECT_NE(Find<QMenu>("pmTest"), nullptr);
    EXPECT_EQ(TemplatesDialog().objectName(), QStringLiteral("fConfTempl"));
    for (const char* name : {"ListBox1", "bbOpen", "bbBrowse", "bbCancel", "PopupMenu1"})
        EXPECT_NE(TemplatesDialog().findChild<QObject*>(QLatin1String(name)), nullptr) << name;

    // Column 0 holds the side captions, column 1 the side address, columns 2 to 9 the eight hoses
    // and column 10 the count boxes. Row 0 is the header and rows 1 to 12 are the sides.
    EXPECT_EQ(Grid->columnCount(), 11);
    EXPECT_EQ(Grid->rowCount(), 13);
    EXPECT_EQ(Grid->columnWidth(4), 64);
    EXPECT_EQ(Grid->item(0, 1)->text(), LangString(3));
    // Hose columns start at 2, so column 3 is captioned as hose 2.
    EXPECT_EQ(Grid->item(0, 3)->text(), LangString(4) + QStringLiteral(" 2"));
    EXPECT_EQ(Grid->item(12, 0)->text(), LangString(2) + QStringLiteral(" 12"));
    auto* box = Find<QSpinBox>("seCount5");
    // The box's parent is the viewport, and the viewport's parent is the grid, so the box scrolls
    // with the cells.
    EXPECT_EQ(box->parentWidget()->parentWidget(), Grid);
    EXPECT_EQ(box->geometry(), Grid->CellRect(10, 5));
    EXPECT_EQ(box->maximum(), 8);
    // The tag carries the side number, which is how a box finds the side it changes.
    EXPECT_EQ(box->property("tag").toInt(), 5);
    // Before any read, only opening a template is possible.
    for (const char* name : {"StringGrid1", "bbReadConfig", "bbWriteConfig", "sbSaveTempl", "seCount1"})
        EXPECT_FALSE(Find(name)->isEnabled()) << name;
    EXPECT_TRUE(Find("sbOpenTempl")->isEnabled());
}

TEST_F(ConfigPageTest, ReadShowsTheControllerAndEnablesTheControls)
{
    ReadFromController();
    EXPECT_EQ(Config().AllowSideAddr, 1);
    // Two sides with four hoses each give 8.
    EXPECT_EQ(Config().TotalHoses, 8u);
    EXPECT_EQ(Known(), Config().Sides);
    EXPECT_EQ(Grid->item(1, 1)->text(), QStringLiteral("1"));
    // Side 2 holds addresses 5 to 8, and column 5 is its fourth hose.
    EXPECT_EQ(Grid->item(2, 5)->text(), QStringLiteral("8"));
    EXPECT_EQ(Grid->item(3, 1)->text(), QString()); // side 3 has no address
    EXPECT_EQ(Find<QSpinBox>("seCount2")->value(), 4);
    EXPECT_TRUE(Find("seCount2")->isEnabled());
    EXPECT_EQ(Find<QSpinBox>("seCount3")->value(), 0);
    for (const char* name : {"bbWriteConfig", "sbSaveTempl", "PageControl1"})
        EXPECT_TRUE(Find(name)->isEnabled()) << name;
    EXPECT_FALSE(Find("pProgress")->isVisible());

    EXPECT_EQ(DrawnColour(2, 1), White);
    EXPECT_EQ(DrawnColour(1, 2), White);
    // Column 6 is hose 5 of side 1, beyond its count of 4.
    EXPECT_EQ(DrawnColour(6, 1), ButtonFace()); // beyond the count
    // Side 3 has a count of 0.
    EXPECT_EQ(DrawnColour(2, 3), ButtonFace());

    // Closing the port leaves the grid but takes the write button.
    Demo().Close();
    // Closing the demo port does not refresh the controls by itself, so the window is told to
    // update them.
    Window->UpdatePortControls();
    EXPECT_FALSE(Find("bbWriteConfig")->isEnabled());
    EXPECT_TRUE(Grid->isEnabled());
}

TEST_F(ConfigPageTest, ReadFromASilentControllerWarnsAndEmptiesTheGrid)
{
    ReadFromController();
    // The faults are set after a successful read, so the failing read replaces real data. It must
    // not leave stale data in place.
    SimFaults faults;
    faults.Silent = true;
    Demo().Controller().SetFaults(faults);
    QTest::mouseClick(Find<QPushButton>("bbReadConfig"), Qt::LeftButton);

    ASSERT_FALSE(Dialogs.Messages().isEmpty());
    EXPECT_EQ(Dialogs.Messages().last().Kind, MsgKind::Warning);
    EXPECT_EQ(Dialogs.Messages().last().Text, QStringLiteral("Устройство не отвечает"));
    EXPECT_EQ(Window->Status().Text(), QStringLiteral("Устройство не отвечает"));
    EXPECT_EQ(Window->Status().Colour(), StatusColour::Error);
    for (const char* name : {"StringGrid1", "bbWriteConfig", "sbSaveTempl", "seCount1"})
        EXPECT_FALSE(Find(name)->isEnabled()) << name;
    // The totalizers read the configuration themselves.
    EXPECT_TRUE(Find<QAction>("miSums")->isEnabled());
    EXPECT_TRUE(Find("bbReadConfig")->isEnabled());
    EXPECT_TRUE(Find("PageControl1")->isEnabled());
    // A failed read clears the configuration, the grid, the counts and the known sides, not just
    // the controls.
    EXPECT_EQ(Config().AllowSideAddr, 0);
    EXPECT_EQ(Grid->item(1, 2)->text(), QString());
    EXPECT_EQ(Find<QSpinBox>("seCount1")->value(), 0);
    Sides empty;
    // A default Sides passed through ResetSides is the reference for the cleared known sides.
    ResetSides(empty);
    EXPECT_EQ(Known(), empty);
}

TEST_F(ConfigPageTest, HoseCheckBoxesByClickAndSpace)
{
    ReadFromController();
    Click(2, 1, ImagePoint(2, 1));
    // The click on the image clears hose 1 of side 1. It now differs from the controller, so the
    // cell turns yellow.
    EXPECT_EQ(Config().Sides[0].Hoses[0].Checked, 0);
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(DrawnColour(2, 1), Yellow);

    // Space toggles the selected cell's hose back to 1, which matches the controller again.
    QTest::keyClick(Grid, Qt::Key_Space);
    EXPECT_EQ(Config().Sides[0].Hoses[0].Checked, 1);
    EXPECT_EQ(DrawnColour(2, 1), White);

    // Beside the image the editor opens instead, with the cell's text.
    Click(3, 2, CellEdge(3, 2));
    // A click beside the image leaves Checked as it was.
    EXPECT_EQ(Config().Sides[1].Hoses[1].Checked, 1);
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->geometry(), Grid->CellRect(3, 2));
    // Side 2 starts at address 5, so its hose 2 shows 6.
    EXPECT_EQ(Editor()->text(), QStringLiteral("6"));
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_FALSE(Editor()->isVisible());
    // Escape hands the keyboard focus back to the grid.
    EXPECT_TRUE(Grid->hasFocus());
}

TEST_F(ConfigPageTest, TypedAddresses)
{
    ReadFromController();
    struct Case { const char* Name; QString Typed; Qt::Key End; QString Shown; std::uint8_t Address; QColor Colour; };
    // The cases run in order on the same cell, hose 3 of side 1, whose controller address is 3.
    // Each case starts from what the one before left. A rejected entry keeps the earlier "007" and
    // its stored 7. Only typing 3 brings the cell back to the controller's value and to white.
    const Case cases[] = {
        {"as typed", QStringLiteral("007"), Qt::Key_Return, QStringLiteral("007"), 7, Yellow},
        {"escape discards", QStringLiteral("9"), Qt::Key_Escape, QStringLiteral("007"), 7, Yellow},
        {"out of range", QStringLiteral("128"), Qt::Key_Return, QStringLiteral("007"), 7, Yellow},
        {"letters are dropped", QStringLiteral("ab"), Qt::Key_Return, QStringLiteral("007"), 7, Yellow},
        {"a point becomes a comma: no integer", QStringLiteral("1.5"), Qt::Key_Return, QStringLiteral("007"), 7, Yellow},
        {"back to the controller's value", QStringLiteral("3"), Qt::Key_Return, QStringLiteral("3"), 3, White},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cell (4,1) is item(1, 4) in the check below.
        TypeIntoCell(4, 1, c.Typed, c.End);
        EXPECT_FALSE(Editor()->isVisible());
        EXPECT_EQ(Grid->item(1, 4)->text(), c.Shown);
        EXPECT_EQ(Config().Sides[0].Hoses[2].Addr, c.Address);
        EXPECT_EQ(DrawnColour(4, 1), c.Colour);
    }
    // The filter as the editor applies it.
    Click(5, 1, CellEdge(5, 1));
    Editor()->clear();
    // The letter is dropped and the point becomes a comma, so the text holds no integer.
    QTest::keyClicks(Editor(), QStringLiteral("1.a5"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("1,5"));
    QTest::keyClick(Editor(), Qt::Key_Escape);

    // The side address; a click on another cell ends the edit as well.
    TypeIntoCell(1, 2, QStringLiteral("42"), Qt::Key_Return);
    // The editor opens with its text selected, so the "5" typed without selectAll replaces it. The
    // next click elsewhere commits the edit.
    Click(1, 1, CellEdge(1, 1));
    QTest::keyClicks(Editor(), QStringLiteral("5"));
    Click(2, 1, CellEdge(2, 1));
    EXPECT_EQ(Config().Sides[0].Addr, 5) << "the typed text replaces the shown one";
    EXPECT_EQ(Config().Sides[1].Addr, 42);
    // 42 differs from side 2's controller address of 2.
    EXPECT_EQ(DrawnColour(1, 2), Yellow);

    // Enter and F2 open the editor on the selected cell.
    QTest::keyClick(Editor(), Qt::Key_Escape);
    // The last click selected cell (2,1), so F2 opens the editor there.
    QTest::keyClick(Grid, Qt::Key_F2);
    EXPECT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->geometry(), Grid->CellRect(2, 1));
    QTest::keyClick(Editor(), Qt::Key_Escape);
}

TEST_F(ConfigPageTest, CountBoxesLayOutTheSlots)
{
    ReadFromController();
    auto* box = Find<QSpinBox>("seCount3");
    // Two Up presses take side 3 from 0 to 2, and the total goes from 8 to 10.
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->value(), 2);
    EXPECT_EQ(Config().Sides[2].Count, 2);
    EXPECT_EQ(Config().TotalHoses, 10u);
    EXPECT_EQ(Grid->item(3, 3)->text(), QStringLiteral("2"));
    // The new slot had no hose on the controller, so it is drawn as edited.
    EXPECT_EQ(DrawnColour(3, 3), Yellow);
    // Typing into the box changes nothing.
    QTest::keyClicks(box, QStringLiteral("5"));
    EXPECT_EQ(box->value(), 2);

    // Hoses of the controller hidden by a smaller count come back as they were.
    auto* first = Find<QSpinBox>("seCount1");
    // Lowering side 1 to 3 hides its hose 4 in column 5, but the configuration keeps the hose's
    // record.
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(DrawnColour(5, 1), ButtonFace());
    QTest::keyClick(first, Qt::Key_Up);
    // Raising the count again restores the record the controller gave, so the cell is white, not
    // yellow.
    EXPECT_EQ(Config().Sides[0].Hoses[3], (HoseRecord {4, 1, 1}));
    EXPECT_EQ(DrawnColour(5, 1), White);
}

TEST_F(ConfigPageTest, CountBoxRefusesTheFortyNinthHose)
{
    ReadFromController();
    auto* box = Find<QSpinBox>("seCount1");
    // Side 2 starts at 4 and is capped by the box's maximum of 8, and sides 3 to 6 go from 0 to 8.
    // Side 1 stays at 4, so the total is 4 + 5×8 = 44. Three more Up presses on side 1 take it to
    // 47.
    for (int side = 2; side <= 6; ++side)
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(Find<QSpinBox>(QStringLiteral("seCount%1").arg(side).toLatin1().constData()), Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);
    ASSERT_EQ(Config().TotalHoses, 47u);
    // Side 1 reaches its maximum of 8, which gives 48, the limit.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(Config().TotalHoses, 48u);
    // Side 7 would make a forty-ninth hose. The box stays at 0, the side's count stays 0, and a
    // warning goes to the status line.
    QTest::keyClick(Find<QSpinBox>("seCount7"), Qt::Key_Up);
    EXPECT_EQ(Find<QSpinBox>("seCount7")->value(), 0);
    EXPECT_EQ(Config().Sides[6].Count, 0);
    EXPECT_EQ(Window->Status().Text(), LangString(1));
    EXPECT_EQ(Window->Status().Colour(), StatusColour::Warning);
}

TEST_F(ConfigPageTest, CornerMenuSwitchesAllHoses)
{
    ReadFromController();
    auto* menu = Find<QMenu>("pmTest");
    // A header cell gets no menu. Only the corner cell at (0,0) opens it.
    SendContextMenu(Grid->viewport(), CellCentre(3, 0));
    EXPECT_FALSE(menu->isVisible());
    SendContextMenu(Grid->viewport(), CellCentre(0, 0));
    EXPECT_TRUE(menu->isVisible());
    // trigger() runs the action directly, so the popup stays open until it is hidden by hand.
    Find<QAction>("miAllHosesOff")->trigger();
    menu->hide();
    // Side 2 has four hoses, and all of them are cleared.
    for (int h = 0; h < 4; ++h)
        EXPECT_EQ(Config().Sides[1].Hoses[h].Checked, 0);
    EXPECT_EQ(DrawnColour(5, 2), Yellow);
    Find<QAction>("miAllHosesOn")->trigger();
    EXPECT_EQ(DrawnColour(5, 2), White);
}

TEST_F(ConfigPageTest, WriteFromTheButton)
{
    ReadFromController();
    // Hose 2 of side 1 gets address 77, and the image click clears hose 1 of side 2.
    TypeIntoCell(3, 1, QStringLiteral("77"));
    Click(2, 2, ImagePoint(2, 2));
    // With skipping on, only hoses that differ from the known sides are sent.
    Find<QCheckBox>("cbSkip")->setChecked(true);
    // Old frames are dropped so WriteRequests counts only this write's frames.
    Demo().Controller().ClearRequests();
    QTest::mouseClick(Find<QPushButton>("bbWriteConfig"), Qt::LeftButton);

    ASSERT_FALSE(Dialogs.Messages().isEmpty());
    EXPECT_EQ(Dialogs.Messages().last().Kind, MsgKind::Information);
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(18));
    EXPECT_EQ(WriteRequests(), 2); // only the two edited hoses
    // The controller's hoses run on across sides. Index 1 is hose 2 of side 1, and index 4 is hose
    // 1 of side 2, since side 1 has four hoses.
    Demo().Controller().WithState([](SimState& s) {
        EXPECT_EQ(s.Sides.Hoses[1].Address, 77);
        EXPECT_FALSE(s.Sides.Hoses[4].On);
    });
    // After a successful write, the written sides become the baseline, so both edited cells turn
    // white.
    EXPECT_EQ(Known(), Config().Sides);
    EXPECT_EQ(DrawnColour(3, 1), White);
    EXPECT_EQ(DrawnColour(2, 2), White);
    EXPECT_FALSE(Find("pProgress")->isVisible());
    EXPECT_TRUE(Find("PageControl1")->isEnabled());
    EXPECT_TRUE(Find("bbWriteConfig")->hasFocus());
}

TEST_F(ConfigPageTest, WriteWithDuplicateHoseAddressesSendsNothing)
{
    ReadFromController();
    // Both hoses are on with address 1. The write is refused before any frame is sent, and the
    // cell stays yellow because nothing was written.
    TypeIntoCell(3, 1, QStringLiteral("1")); // hose 1 of side 1 has it, both on
    Demo().Controller().ClearRequests();
    QTest::mouseClick(Find<QPushButton>("bbWriteConfig"), Qt::LeftButton);
    ASSERT_FALSE(Dialogs.Messages().isEmpty());
    EXPECT_EQ(Dialogs.Messages().last().Kind, MsgKind::Warning);
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(7) + QLatin1Char('\r') + LangString(9));
    EXPECT_TRUE(Demo().Controller().Requests().empty());
    EXPECT_EQ(DrawnColour(3, 1), Yellow);
}

TEST_F(ConfigPageTest, WriteWaitsForTheControllerToApplyNewCounts)
{
    ReadFromController();
    // The controller does not report ready after the count change, so the write waits on the test
    // clock. It then still reports the configuration saved, and the new count is applied.
    Demo().Controller().WithState([](SimState& s) { s.Sides.Switches.Readiness = false; });
    QTest::keyClick(Find<QSpinBox>("seCount3"), Qt::Key_Up);
    QTest::mouseClick(Find<QPushButton>("bbWriteConfig"), Qt::LeftButton);
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(18));
    EXPECT_GE(Clock.NowMs(), 25000); // the full wait, on the test's clock
    Demo().Controller().WithState([](SimState& s) { EXPECT_EQ(s.Sides.Sides[2].Count, 1); });
}

TEST_F(ConfigPageTest, AControllerThatNeverReportsReadyIsNotReportedAsSaved)
{
    ReadFromController();
    Demo().Controller().WithState([](SimState& s) { s.Sides.Switches.ApplyBusyMs = 1000 * 1000; });
    const qsizetype boxes = Dialogs.Messages().size();
    // Each reading of the clock advances it by 1000 ms, so the 40 s limit is reached after forty
    // polls.
    Clock.StrideMs = 1000; // the 40 s wait in forty polls
    QTest::mouseClick(Find<QPushButton>("bbWriteConfig"), Qt::LeftButton);
    // The controller stays busy for 1000 s, which is far beyond the 40 s limit.
    EXPECT_EQ(Clock.NowMs(), 40000) << "the wait ran out on the page's clock";
    ASSERT_FALSE(Clock.Sleeps.empty());
    EXPECT_TRUE(std::ranges::all_of(Clock.Sleeps, [](int ms) { return ms == 10; })) << "the wait polls every 10 ms";
    // The message count is taken before the click. An unchanged count means no information box was
    // shown.
    EXPECT_EQ(Dialogs.Messages().size(), boxes) << "no \"saved\" box";
    EXPECT_EQ(Window->Status().Text(), QStringLiteral("Конфигурация записана, но устройство не подтвердило готовность."));
    EXPECT_EQ(Window->Status().Colour(), StatusColour::Warning);
}

TEST_F(ConfigPageTest, TemplateRoundTripWithAnEncodedName)
{
    ReadFromController();
    const Sides read = Config().Sides;
    SaveTemplateAs(QStringLiteral("A/B"));
    EXPECT_EQ(Dialogs.Inputs().last().Title, LangString(49));
    EXPECT_EQ(Dialogs.Inputs().last().Prompt, LangString(50));
    // The slash in the name is written as %2F% in the file name. The list shows the name decoded
    // again.
    EXPECT_TRUE(QFileInfo::exists(QDir(TemplatesDir()).filePath(QStringLiteral("A%2F%B.ini"))));
    EXPECT_EQ(Window->Status().Text(), LangString(54));

    // Edits after the save; the template brings the saved state back.
    Click(2, 1, ImagePoint(2, 1));
    QTest::keyClick(Find<QSpinBox>("seCount2"), Qt::Key_Down);
    QTest::mouseClick(Find<QToolButton>("sbOpenTempl"), Qt::LeftButton);
    ASSERT_TRUE(TemplatesDialog().isVisible());
    auto* list = TemplatesDialog().findChild<QListWidget*>(QStringLiteral("ListBox1"));
    auto* open = TemplatesDialog().findChild<QPushButton*>(QStringLiteral("bbOpen"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("A/B"));
    // Open stays disabled until an entry is clicked.
    EXPECT_FALSE(open->isEnabled());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
    EXPECT_TRUE(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);

    EXPECT_FALSE(TemplatesDialog().isVisible());
    EXPECT_EQ(Config().Sides, read);
    // Loading a template also replaces the known sides. The template becomes the baseline, so the
    // cells turn white and later skipping writes compare against it.
    EXPECT_EQ(Known(), read);
    EXPECT_EQ(Find<QSpinBox>("seCount2")->value(), 4);
    EXPECT_EQ(DrawnColour(2, 1), White);
    EXPECT_EQ(Window->Status().Text(), LangString(65));

    // With the template as the baseline, a skipping write sends only what is
    // edited afterwards.
    Click(3, 2, ImagePoint(3, 2));
    Find<QCheckBox>("cbSkip")->setChecked(true);
    Demo().Controller().ClearRequests();
    QTest::mouseClick(Find<QPushButton>("bbWriteConfig"), Qt::LeftButton);
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(18));
    // Only the hose clicked after loading differs from the template.
    EXPECT_EQ(WriteRequests(), 1);
}

TEST_F(ConfigPageTest, SavingOverAnExistingTemplateAsks)
{
    ReadFromController();
    SaveTemplateAs(QStringLiteral("T"));
    const QString path = QDir(TemplatesDir()).filePath(QStringLiteral("T.ini"));
    Click(2, 1, ImagePoint(2, 1)); // hose 1 off from here on

    // Нет asks again with the typed name, Отмена ends.
    Dialogs.AnswerInput(QStringLiteral("T"));
    Dialogs.AnswerMessage(MsgButton::No);
    Dialogs.AnswerInput(QStringLiteral("T"));
    Dialogs.AnswerMessage(MsgButton::Cancel);
    const qsizetype asked = Dialogs.Inputs().size();
    QTest::mouseClick(Find<QToolButton>("sbSaveTempl"), Qt::LeftButton);
    // Two name prompts, one for each overwrite question.
    ASSERT_EQ(Dialogs.Inputs().size(), asked + 2);
    EXPECT_EQ(Dialogs.Inputs().last().Text, QStringLiteral("T"));
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(51));
    EXPECT_EQ(Dialogs.Messages().last().Default, MsgButton::Cancel) << "Enter never overwrites the template";
    std::uint8_t allow = 0;
    Sides saved;
    // The file still holds the state from the first save, with hose 1 on.
    ASSERT_EQ(LoadConfigTemplate(path, allow, saved).Message, QString());
    EXPECT_EQ(saved[0].Hoses[0].Checked, 1);

    // Да replaces it.
    Dialogs.AnswerInput(QStringLiteral("T"));
    // With "Yes" the file is replaced in place, and no second file appears.
    Dialogs.AnswerMessage(MsgButton::Yes);
    QTest::mouseClick(Find<QToolButton>("sbSaveTempl"), Qt::LeftButton);
    ASSERT_EQ(LoadConfigTemplate(path, allow, saved).Message, QString());
    EXPECT_EQ(saved[0].Hoses[0].Checked, 0);
    EXPECT_EQ(Window->Status().Text(), LangString(54));
    EXPECT_EQ(QDir(TemplatesDir()).entryList(QDir::Files), QStringList {QStringLiteral("T.ini")});
}

TEST_F(ConfigPageTest, TemplatesSavedWithFixedCountsKeepTheCounts)
{
    OpenPort();
    // The controller does not allow count changes, so the read leaves the count boxes disabled.
    Demo().Controller().WithState([](SimState& s) { s.Sides.Switches.CountChanges = false; });
    QTest::mouseClick(Find<QPushButton>("bbReadConfig"), Qt::LeftButton);
    ASSERT_FALSE(Find("seCount1")->isEnabled());
    SaveTemplateAs(QStringLiteral("fixed"));
    ASSERT_TRUE(Page->LoadTemplate(TemplateFile(QStringLiteral("fixed.ini"))));
    for (int row = 1; row <= 12; ++row) {
        // The saved template keeps the real counts rather than the 4-per-side used for unknown
        // counts.
        const int count = row <= 2 ? 4 : 0; // the virtual controller's two sides
        EXPECT_EQ(Config().Sides[row - 1].Count, count) << row;
        EXPECT_EQ(Find<QSpinBox>(QStringLiteral("seCount%1").arg(row).toLatin1().constData())->value(), count);
    }
    EXPECT_EQ(Config().TotalHoses, 8u);
}

TEST_F(ConfigPageTest, TemplatesWithUnknownCountsLoadAsFourHoses)
{
    ReadFromController();
    // The folder is created before writing, since WriteCp1251 writes the file into it.
    ASSERT_TRUE(QDir().mkpath(TemplatesDir()));
    QMap<QString, QString> unknown;
    // 255 marks a count as unknown. Loading turns it into 4 hoses, so 12 sides make 48.
    for (int side = 1; side <= 12; ++side)
        unknown.insert(QStringLiteral("%1/Count").arg(side), QStringLiteral("255"));
    WriteCp1251(QDir(TemplatesDir()).filePath(QStringLiteral("old.ini")), ConfigTemplateText(unknown));
    ASSERT_TRUE(Page->LoadTemplate(TemplateFile(QStringLiteral("old.ini"))));
    for (int row = 1; row <= 12; ++row) {
        EXPECT_EQ(Config().Sides[row - 1].Count, 4) << row;
        // With unknown counts the boxes stay disabled.
        EXPECT_FALSE(Find(QStringLiteral("seCount%1").arg(row).toLatin1().constData())->isEnabled());
    }
    EXPECT_EQ(Config().TotalHoses, 48u);
}

TEST_F(ConfigPageTest, TemplatesThatCannotBeLoaded)
{
    ReadFromController();
    // Each failed load is checked against this copy, so a failure must leave the whole
    // configuration as it was.
    const ConfigRecord before = Config();

    // No folder at all.
    QTest::mouseClick(Find<QToolButton>("sbOpenTempl"), Qt::LeftButton);
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(62));
    EXPECT_FALSE(TemplatesDialog().isVisible());

    ASSERT_TRUE(QDir().mkpath(TemplatesDir()));
    struct Case { const char* Name; QString File; QString Text; QString Message; };
    // Each case fails the load with an error box. Only the last case writes no file, and it loads
    // the missing "gone.ini".
    const Case cases[] = {
        {"nine hoses on a side", QStringLiteral("nine.ini"), ConfigTemplateText({{"1/Count", "9"}}),
         QStringLiteral("Шаблон \"nine.ini\": сторона 1, Count=9, допускается 0..8 или 255.")},
        {"more than 48 hoses", QStringLiteral("many.ini"),
         ConfigTemplateText({{"1/Count", "8"}, {"2/Count", "8"}, {"3/Count", "8"}, {"4/Count", "8"},
                             {"5/Count", "8"}, {"6/Count", "8"}, {"7/Count", "1"}}),
         QStringLiteral("Шаблон \"many.ini\": Всего рукавов 49, допускается не более 48.")},
        // Cut after side 4: sides 5-12 are not laid out with four hoses each.
        {"a cut file", QStringLiteral("cut.ini"), ConfigTemplateText({}, 4),
         QStringLiteral("Шаблон \"cut.ini\": нет секции [5], файл неполон или поврежден.")},
        {"a file gone since the list was made", QString(), QString(), LangString(63)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.File.isEmpty())
            WriteCp1251(QDir(TemplatesDir()).filePath(c.File), c.Text);
        // LoadTemplate returns false on failure, and the error box comes from inside it.
        EXPECT_FALSE(Page->LoadTemplate(TemplateFile(c.File.isEmpty() ? QStringLiteral("gone.ini") : c.File)));
        EXPECT_EQ(Dialogs.Messages().last().Kind, MsgKind::Error);
        EXPECT_EQ(Dialogs.Messages().last().Text, c.Message);
        EXPECT_EQ(Config(), before);
    }

    // A file without "Common" and with unknown counts: side addresses
    // allowed, four hoses a side.
    QMap<QString, QString> bare {{"Common/AllowSideAddr", ""}, {"1/Addr", "7"}};
    for (int side = 1; side <= 12; ++side)
        bare.insert(QStringLiteral("%1/Count").arg(side), QStringLiteral("255"));
    WriteCp1251(QDir(TemplatesDir()).filePath(QStringLiteral("bare.ini")), ConfigTemplateText(bare));
    EXPECT_TRUE(Page->LoadTemplate(TemplateFile(QStringLiteral("bare.ini"))));
    EXPECT_EQ(Config().AllowSideAddr, 1);
    EXPECT_EQ(Config().Sides[0].Addr, 7);
    EXPECT_EQ(Config().Sides[5].Count, 4);
    EXPECT_EQ(Grid->item(1, 1)->text(), QStringLiteral("7"));
}

TEST_F(ConfigPageTest, TypingIntoAnOpenedCellReplacesItsValue)
{
    ReadFromController();
    Click(3, 1, CellEdge(3, 1)); // hose 2 of side 1, address 2
    ASSERT_TRUE(Editor()->isVisible());
    // The editor opens with its text selected, so the first key typed replaces it.
    EXPECT_EQ(Editor()->selectedText(), QStringLiteral("2"));
    QTest::keyClicks(Editor(), QStringLiteral("9"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(Config().Sides[0].Hoses[1].Addr, 9) << "not 29";
}

TEST_F(ConfigPageTest, TheFocusedCellIsFramed)
{
    ReadFromController();
    Grid->setFocus();
    // The selection moves one cell to the right. The framed cell is then taken from the model, not
    // assumed.
    QTest::keyClick(Grid, Qt::Key_Right);
    const QPoint selected = Grid->Model().SelectedCell();
    const QRect cell = Grid->CellRect(selected.x(), selected.y());
    const auto drawnAt = [&](const QRect& rect) {
        const QImage image = Grid->grab().toImage();
        // The pixel sits one pixel inside the cell's left edge at half its height, where the frame
        // is drawn.
        return image.pixelColor(Grid->viewport()->mapTo(Grid, rect.topLeft() + QPoint(1, rect.height() / 2)));
    };
    // The frame colour drawn around the focused cell.
    const QColor frame(0, 0, 128);
    ASSERT_TRUE(Grid->hasFocus());
    EXPECT_EQ(drawnAt(cell), frame);
    EXPECT_NE(drawnAt(Grid->CellRect(selected.x() - 1, selected.y())), frame) << "only the focused cell";
    Find<QPushButton>("bbReadConfig")->setFocus();
    EXPECT_NE(drawnAt(cell), frame) << "no frame without the keyboard focus";
}

TEST_F(ConfigPageTest, SideCaptionsKeepClearOfTheirBorders)
{
    // This runs before any read, on the empty grid.
    const QImage image = Grid->grab().toImage();
    const QColor face = ButtonFace();
    for (int row = 1; row <= 12; ++row) {
        const QRect rect = Grid->CellRect(0, row);
        // Two pixels inside each side border of every caption cell, over its full height, must
        // show the face colour. The ASSERT stops at the first pixel that does not, so a bad row
        // gives one failure instead of hundreds.
        for (int y = rect.top() + 1; y < rect.bottom(); ++y)
            for (int x : {rect.left() + 1, rect.left() + 2, rect.right() - 2, rect.right() - 1})
                ASSERT_EQ(image.pixelColor(Grid->viewport()->mapTo(Grid, QPoint(x, y))), face)
                    << "row " << row << " at " << x - rect.left() << "," << y - rect.top();
    }
}

// Runs check once the next long operation lets pending events run.
void DuringTheOperation(std::function<void()> check)
{
    // The zero-delay timer is queued at once and fires in the first event processing that follows.
    // So it has to be set just before the click that starts the operation.
    QTimer::singleShot(0, std::move(check));
}

TEST_F(ConfigPageTest, LongOperationsHoldTheWholeWindowButCancel)
{
    ReadFromController();
    InputNames takenWhileBusy;
    bool templatesOpened = false;
    bool secondRead = false;
    // Everything in this lambda runs while the write is still in progress.
    DuringTheOperation([&] {
        // While busy, the window takes no input at all.
        takenWhileBusy = InputTheWindowTakes(*Window);
        QTest::mouseClick(Find<QToolButton>("sbOpenTempl"), Qt::LeftButton);
        templatesOpened = TemplatesDialog().isVisible();
        // A read started inside the write would ask the controller for its
        // sides while the write still runs.
        const std::size_t sent = Sim().Requests().size();
        QTest::mouseClick(Find<QPushButton>("bbReadConfig"), Qt::LeftButton);
        secondRead = Sim().Requests().size() != sent;
        // What the grid shows changes under the running write.
        Config().Sides[0].Hoses[0].Addr = 99;
        // Cancel ends the write, and it then reports LangString(218).
        QTest::mouseClick(Find<QPushButton>("bCancel"), Qt::LeftButton);
    });
    // The folder exists, so the templates dialog would open if the window let it. Its staying shut
    // proves that the window held the click.
    ASSERT_TRUE(QDir().mkpath(TemplatesDir()));
    Demo().Controller().ClearRequests();
    QTest::mouseClick(Find<QPushButton>("bbWriteConfig"), Qt::LeftButton);
    EXPECT_EQ(takenWhileBusy, InputNames {});
    EXPECT_FALSE(templatesOpened);
    EXPECT_FALSE(secondRead);
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(218));
    // The window free again takes all of it.
    EXPECT_EQ(InputTheWindowTakes(*Window), WindowInputs());
    for (const char* name : {"MainMenu1", "Panel5", "PageControl1", "bbReadConfig"})
        EXPECT_TRUE(Find(name)->isEnabled()) << name;
}

TEST_F(ConfigPageTest, TheWriteSendsWhatTheGridHeldWhenItStarted)
{
    ReadFromController();
    // The write is not skipping, so every hose is sent. Address 1 reaching the controller shows
    // that the write sent the sides as they were when it started.
    DuringTheOperation([&] { Config().Sides[0].Hoses[0].Addr = 99; });
    Demo().Controller().ClearRequests();
    QTest::mouseClick(Find<QPushButton>("bbWriteConfig"), Qt::LeftButton);
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(18));
    Demo().Controller().WithState([](SimState& s) { EXPECT_EQ(s.Sides.Hoses[0].Address, 1); });
}

TEST_F(ConfigPageTest, ClosingDuringAnOperationCancelsItAndClosesWhenItEnds)
{
    ReadFromController();
    bool closedAtOnce = true;
    // close() returns false. The window is refused at once, but the read is cancelled, and the
    // window closes when the read ends.
    DuringTheOperation([&] { closedAtOnce = Window->close(); });
    QTest::mouseClick(Find<QPushButton>("bbReadConfig"), Qt::LeftButton);
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(218)) << "the read was cancelled";
    // QTRY processes events while polling, which lets the deferred close happen, for up to 3 s.
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 3000);
}

// The report ends the running read with its own result, not as if the
// engineer had cancelled it.
TEST_F(ConfigPageTest, ACriticalErrorReportEndsTheOperation)
{
    ReadFromController();
    // The fatal dialog's exit action is replaced by one that does nothing, so the test process
    // keeps running once the dialog shows.
    Window->FatalDialog().SetExitHandler([] {});
    const QByteArray marker = QByteArray::fromHex("FF0102030405FF");
    // The report is told once the exchange it came in is over, so the
    // critical-error window is looked for when the read has ended.
    DuringTheOperation([&] { Demo().SendUnsolicited(marker + QByteArray::fromHex("3412") + marker); });
    QTest::mouseClick(Find<QPushButton>("bbReadConfig"), Qt::LeftButton);
    EXPECT_TRUE(Window->FatalDialog().isVisible());
    // The read ends with LangString(198), not with LangString(218), the cancel result.
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(198));
}

// Fixture with three template files, one of them with an encoded name. SetUp opens the templates
// dialog through its tool button, so each test starts inside the visible dialog.
class TemplatesDialogTest : public ConfigPageTest
{
protected:
    void SetUp() override
    {
        ConfigPageTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(TemplatesDir()));
        for (const char* file : {"One.ini", "Two.ini", "Why%3f%.ini"})
            WriteCp1251(QDir(TemplatesDir()).filePath(QLatin1String(file)), QStringLiteral("[Common]\nAllowSideAddr=1\n"));
        QTest::mouseClick(Find<QToolButton>("sbOpenTempl"), Qt::LeftButton);
        ASSERT_TRUE(TemplatesDialog().isVisible());
        List = TemplatesDialog().findChild<QListWidget*>(QStringLiteral("ListBox1"));
        OpenButton = TemplatesDialog().findChild<QPushButton*>(QStringLiteral("bbOpen"));
    }

    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < List->count(); ++i)
            names << List->item(i)->text();
        // Sorted, so comparisons do not depend on the order the list shows.
        names.sort();
        return names;
    }

    void Choose(const QString& name)
    {
        const QList<QListWidgetItem*> items = List->findItems(name, Qt::MatchExactly);
        // The name has to match exactly one entry, or the test stops here.
        ASSERT_EQ(items.size(), 1);
        List->setCurrentItem(items.first());
    }

    bool FileExists(const char* file) const { return QFileInfo::exists(QDir(TemplatesDir()).filePath(QLatin1String(file))); }

    QListWidget* List = nullptr;
    QPushButton* OpenButton = nullptr;
};

TEST_F(TemplatesDialogTest, ListShowsDecodedNames)
{
    // "Why%3f%.ini" is listed as "Why?", and the ".ini" extension is not shown.
    EXPECT_EQ(Names(), (QStringList {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Why?")}));
    EXPECT_EQ(TemplatesDialog().windowTitle(), QStringLiteral("Шаблоны конфигурации"));
    EXPECT_FALSE(OpenButton->isEnabled());
    QTest::keyClick(List, Qt::Key_Escape);
    EXPECT_FALSE(TemplatesDialog().isVisible());
    // Escape rejects the dialog, as opposed to accepting it.
    EXPECT_EQ(TemplatesDialog().result(), QDialog::Rejected);
}

TEST_F(TemplatesDialogTest, EnterOpensTheEntryHoldingTheFocusFrame)
{
    List->setFocus();
    QTest::keyClick(List, Qt::Key_Down);
    QTest::keyClick(List, Qt::Key_Down);
    // The entry with the focus frame is the one loaded.
    const std::optional<QString> chosen = TemplatesDialog().CurrentPath();
    ASSERT_TRUE(chosen);
    WriteCp1251(*chosen, ConfigTemplateText({{QStringLiteral("1/Addr"), QStringLiteral("7")}}));
    QTest::keyClick(List, Qt::Key_Return);
    EXPECT_FALSE(TemplatesDialog().isVisible());
    EXPECT_EQ(TemplatesDialog().result(), QDialog::Accepted);
    EXPECT_EQ(Window->Status().Text(), LangString(65));
    EXPECT_EQ(Config().Sides[0].Addr, 7);
}

TEST_F(TemplatesDialogTest, Rename)
{
    Choose(QStringLiteral("One"));
    struct Case { const char* Name; std::optional<QString> Typed; QString Error; QStringList Files; };
    // The cases run in order on the entry that is current. Only the last case renames "One", to
    // "1:1", which is stored as "1%3A%1.ini".
    const Case cases[] = {
        {"onto an existing template", QStringLiteral("Two"), LangString(86),
         {QStringLiteral("One.ini"), QStringLiteral("Two.ini"), QStringLiteral("Why%3f%.ini")}},
        {"cancelled", std::nullopt, QString(),
         {QStringLiteral("One.ini"), QStringLiteral("Two.ini"), QStringLiteral("Why%3f%.ini")}},
        {"to a name with a colon", QStringLiteral("1:1"), QString(),
         {QStringLiteral("1%3A%1.ini"), QStringLiteral("Two.ini"), QStringLiteral("Why%3f%.ini")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype messages = Dialogs.Messages().size();
        const QString old = List->currentItem()->text();
        // A nullopt answer stands for the prompt being cancelled.
        Dialogs.AnswerInput(c.Typed);
        QTest::keyClick(List, Qt::Key_F2);
        EXPECT_EQ(Dialogs.Inputs().last().Title, LangString(83));
        // The prompt starts with the current name.
        EXPECT_EQ(Dialogs.Inputs().last().Text, old);
        if (c.Error.isEmpty()) {
            EXPECT_EQ(Dialogs.Messages().size(), messages);
        } else {
            EXPECT_EQ(Dialogs.Messages().last().Text, c.Error);
        }
        QStringList files = QDir(TemplatesDir()).entryList(QDir::Files);
        files.sort();
        EXPECT_EQ(files, c.Files);
    }
    // After the rename, the list entry carries the new name and stays current.
    EXPECT_EQ(List->currentItem()->text(), QStringLiteral("1:1"));

    // The template file vanished meanwhile.
    QFile::remove(QDir(TemplatesDir()).filePath(QStringLiteral("Two.ini")));
    Choose(QStringLiteral("Two"));
    Dialogs.AnswerInput(QStringLiteral("Three"));
    TemplatesDialog().findChild<QAction*>(QStringLiteral("miRename"))->trigger();
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(85));
}

TEST_F(TemplatesDialogTest, Delete)
{
    Choose(QStringLiteral("Two"));
    const int row = List->currentRow();
    // With "No" the file stays.
    Dialogs.AnswerMessage(MsgButton::No);
    QTest::keyClick(List, Qt::Key_Delete);
    EXPECT_EQ(Dialogs.Messages().last().Text, FormatMessage(LangString(87), QStringLiteral("Two")));
    // The question's default button is "No".
    EXPECT_EQ(Dialogs.Messages().last().Default, MsgButton::No) << "Enter never deletes";
    EXPECT_TRUE(FileExists("Two.ini"));

    Dialogs.AnswerMessage(MsgButton::Yes);
    QTest::keyClick(List, Qt::Key_Delete);
    EXPECT_FALSE(FileExists("Two.ini"));
    EXPECT_EQ(List->count(), 2);
    // The item now at its place, or the last one, becomes current.
    ASSERT_NE(List->currentItem(), nullptr);
    // Deleting the second of three entries leaves the entry that moved into its place current.
    // When the last entry is deleted, the new last one becomes current.
    EXPECT_EQ(List->currentRow(), qMin(row, List->count() - 1));

    // Each pass answers "Yes" and deletes the current entry through the menu action, until the
    // list is empty.
    for (int left = List->count(); left > 0; --left) {
        Dialogs.AnswerMessage(MsgButton::Yes);
        TemplatesDialog().findChild<QAction*>(QStringLiteral("miDel"))->trigger();
    }
    EXPECT_EQ(List->count(), 0);
    EXPECT_FALSE(OpenButton->isEnabled());
    EXPECT_TRUE(QDir(TemplatesDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(TemplatesDialogTest, RightClickRefreshAndBrowse)
{
    const QRect second = List->visualItemRect(List->item(1));
    SendContextMenu(List->viewport(), second.center());
    // The right click selects the entry under it before the menu opens, which is why Open is
    // enabled afterwards.
    EXPECT_EQ(List->currentRow(), 1);
    auto* menu = TemplatesDialog().findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    EXPECT_TRUE(OpenButton->isEnabled());
    // A point below the entries gets no menu.
    SendContextMenu(List->viewport(), QPoint(5, List->viewport()->height() - 3)); // beside the items
    EXPECT_FALSE(menu->isVisible());

    QList<QUrl> opened;
    // The folder opener is replaced by one that records the URL, so no real file manager is
    // started.
    TemplatesDialog().SetFolderOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QTest::mouseClick(TemplatesDialog().findChild<QPushButton*>(QStringLiteral("bbBrowse")), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QDir(opened[0].toLocalFile()), QDir(TemplatesDir()));

    // The new file appears only after F5. The refresh clears the selection, so Open is disabled
    // again.
    WriteCp1251(QDir(TemplatesDir()).filePath(QStringLiteral("Four.ini")), QString());
    QTest::keyClick(List, Qt::Key_F5);
    EXPECT_EQ(List->count(), 4);
    EXPECT_FALSE(OpenButton->isEnabled());

    ASSERT_TRUE(QDir(TemplatesDir()).removeRecursively());
    const qsizetype messages = Dialogs.Messages().size();
    // With the folder gone, the refresh reports LangString(90) and empties the list.
    QTest::keyClick(List, Qt::Key_F5);
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(90));
    EXPECT_EQ(List->count(), 0);
    QTest::mouseClick(TemplatesDialog().findChild<QPushButton*>(QStringLiteral("bbBrowse")), Qt::LeftButton);
    // Two new boxes: the refresh message and Browse's LangString(62). Browse does not call the
    // opener without the folder.
    EXPECT_EQ(Dialogs.Messages().size(), messages + 2);
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(62));
    EXPECT_EQ(opened.size(), 1);
}
} // namespace

NM40_UI_TEST_MAIN()
