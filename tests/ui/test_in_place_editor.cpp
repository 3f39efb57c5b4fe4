// The keys and focus every in-place editor shares, offscreen: Enter and
// Escape are the editor's own and go no further, an option list leaves
// Enter to itself, the focus moving on within the window ends the edit and
// another window, a menu or the editor's own drop-down list does not.
#include "ui/common/in_place_editor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {
// A window with an editor laid over it and another control beside it.
class InPlaceEditorTest : public ::testing::Test
{
protected:
    // Builds a window holding a line edit, a two-item option list and a push button, and attaches
    // key handling to the edit (default Enter) and to the list (Enter left to the list itself).
    // Every test starts from the edit holding the focus in an active window; if either assert
    // fails, SetUp aborts before the test body runs.
    void SetUp() override
    {
        Window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Window.get());
        Edit = new QLineEdit(Window.get());
        Options = new QComboBox(Window.get());
        Options->addItems({QStringLiteral("1200"), QStringLiteral("9600")});
        Other = new QPushButton(QStringLiteral("other"), Window.get());
        layout->addWidget(Edit);
        layout->addWidget(Options);
        layout->addWidget(Other);
        EditKeys = new InPlaceEditorKeys(*Edit);
        OptionKeys = new InPlaceEditorKeys(*Options, InPlaceEditorKeys::EnterKey::LeftToEditor);
        Window->show();
        Window->activateWindow();
        // The focus checks below only hold in the active window, so the test waits for activation
        // before setting focus; without the wait, hasFocus could still be false.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        Edit->setFocus();
        ASSERT_TRUE(Edit->hasFocus());
    }

    // The layout, controls and editors are children of Window, so the unique_ptr deletes them all
    // at the end of each test.
    std::unique_ptr<QWidget> Window;
    QLineEdit* Edit = nullptr;
    QComboBox* Options = nullptr;
    QPushButton* Other = nullptr;
    InPlaceEditorKeys* EditKeys = nullptr;
    InPlaceEditorKeys* OptionKeys = nullptr;
};

// The spies are never cleared, so the expected counts add up: Return makes Accepted 1, keypad
// Enter makes it 2, Escape makes Cancelled 1, and the digit 5 leaves both at 2 and 1.
TEST_F(InPlaceEditorTest, EnterAcceptsAndEscapeCancelsAndNeitherGoesFurther)
{
    QSignalSpy accepted(EditKeys, &InPlaceEditorKeys::Accepted);
    QSignalSpy cancelled(EditKeys, &InPlaceEditorKeys::Cancelled);
    QSignalSpy returned(Edit, &QLineEdit::returnPressed);
    struct
    {
        Qt::Key Key;
        int Accepted;
        int Cancelled;
    } const cases[] = {
        {Qt::Key_Return, 1, 0},
        {Qt::Key_Enter, 2, 0},
        {Qt::Key_Escape, 2, 1},
        {Qt::Key_5, 2, 1},
    };
    for (const auto& c : cases) {
        // Tags a failed expectation with the key that produced it.
        SCOPED_TRACE(c.Key);
        QTest::keyClick(Edit, c.Key);
        EXPECT_EQ(accepted.size(), c.Accepted);
        EXPECT_EQ(cancelled.size(), c.Cancelled);
    }
    // Accepting must not also pass Enter on, so the line edit's own returnPressed never fires.
    EXPECT_EQ(returned.size(), 0) << "Enter reached the editor itself";
    // Only the digit reached the edit, so its text is exactly "5".
    EXPECT_EQ(Edit->text(), QStringLiteral("5")) << "other keys are the editor's";
}

// With EnterKey::LeftToEditor, Return gives no Accepted because the list handles Enter itself,
// while Escape still emits Cancelled once.
TEST_F(InPlaceEditorTest, AnOptionListLeavesEnterToItselfAndCancelsOnEscape)
{
    Options->setFocus();
    QSignalSpy accepted(OptionKeys, &InPlaceEditorKeys::Accepted);
    QSignalSpy cancelled(OptionKeys, &InPlaceEditorKeys::Cancelled);
    QTest::keyClick(Options, Qt::Key_Return);
    EXPECT_EQ(accepted.size(), 0);
    QTest::keyClick(Options, Qt::Key_Escape);
    EXPECT_EQ(cancelled.size(), 1);
}

// Leaving the window for another one and opening a menu must not emit Left. Only moving the focus
// to Other inside the window emits it once, and returning to the edit emits FocusGained once more.
TEST_F(InPlaceEditorTest, OnlyTheFocusMovingOnWithinTheWindowEndsTheEdit)
{
    QSignalSpy left(EditKeys, &InPlaceEditorKeys::Left);
    QSignalSpy gained(EditKeys, &InPlaceEditorKeys::FocusGained);

    // Another window takes the activation, then gives it back.
    QWidget box;
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    EXPECT_EQ(left.size(), 0) << "another window";
    box.hide();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    // The focus must be back on the edit, so that the later move to Other really leaves the
    // editor.
    ASSERT_TRUE(Edit->hasFocus());

    // A menu pops up over the editor.
    QMenu menu;
    menu.addAction(QStringLiteral("copy"));
    menu.popup(Edit->mapToGlobal(QPoint(2, 2)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.close();
    EXPECT_EQ(left.size(), 0) << "a menu";

    // Reactivating the window may already have emitted FocusGained, so the check counts from this
    // point rather than from zero.
    const qsizetype gainedBefore = gained.size();
    Other->setFocus();
    EXPECT_EQ(left.size(), 1) << "the focus moved on";
    Edit->setFocus();
    EXPECT_EQ(gained.size(), gainedBefore + 1);
}

// Focus on the list's own popup view is not leaving; after the popup is hidden, moving to Other
// emits exactly one Left.
TEST_F(InPlaceEditorTest, AnOptionListsOwnDropDownIsNoLeaving)
{
    Options->setFocus();
    QSignalSpy left(OptionKeys, &InPlaceEditorKeys::Left);
    Options->showPopup();
    ASSERT_TRUE(Options->view()->isVisible());
    Options->view()->setFocus();
    EXPECT_EQ(left.size(), 0);
    Options->hidePopup();
    Other->setFocus();
    EXPECT_EQ(left.size(), 1);
}
} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the variable must be set
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
