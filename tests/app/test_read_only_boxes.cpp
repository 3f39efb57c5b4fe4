// Tab walks the controls an engineer types into or presses: every read-only
// text box of the main window and of the dialogs it owns is passed by, and
// still takes the focus from a click, so its text can be selected and copied.
#include "support/ui_test_env.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
using ReadOnlyBoxesTest = DemoWindowTest;

// The read-only text boxes of a window and its dialogs. A spin box's own
// field is the spin box's business: its arrows work from the keyboard.
QList<QWidget*> ReadOnlyBoxes(const QWidget& window)
{
    QList<QWidget*> boxes;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
            continue;
        const auto* line = qobject_cast<QLineEdit*>(widget);
        const auto* text = qobject_cast<QTextEdit*>(widget);
        const auto* plain = qobject_cast<QPlainTextEdit*>(widget);
        if ((line && line->isReadOnly()) || (text && text->isReadOnly()) || (plain && plain->isReadOnly()))
            boxes.append(widget);
    }
    return boxes;
}
} // namespace

TEST_F(ReadOnlyBoxesTest, TabPassesEveryReadOnlyBoxByAndAClickStillFocusesIt)
{
    const QList<QWidget*> boxes = ReadOnlyBoxes(*Window);
    // The help pane, the exchange log, the value read by the arbitrary
    // parameter dialog and the critical-error report at least.
    QStringList names;
    for (const QWidget* box : boxes)
        names.append(box->objectName());
    for (const char* name : {"reDescr", "reTerm", "Edit1", "mReport"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    for (const QWidget* box : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_FALSE(box->focusPolicy() & Qt::TabFocus);
        EXPECT_TRUE(box->focusPolicy() & Qt::ClickFocus);
    }
}

NM40_UI_TEST_MAIN()
