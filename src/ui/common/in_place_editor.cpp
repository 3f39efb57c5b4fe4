/*
 * Turns an editor's key and focus events into the Accepted, Cancelled, FocusGained and Left
 * signals. It filters only the editor it was built for, and because the editor is its parent, it
 * is deleted with that editor.
 */
#include "ui/common/in_place_editor.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

InPlaceEditorKeys::InPlaceEditorKeys(QWidget& editor, EnterKey enter)
    : QObject(&editor)
    , m_editor(editor)
    , m_enter(enter)
{
    editor.installEventFilter(this);
}

bool InPlaceEditorKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_editor)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter is swallowed only when it accepts; with LeftToEditor it passes on to the editor.
        // Focus events are reported but always passed on.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_enter == EnterKey::Accepts) {
            emit Accepted();
            return true;
        }
        if (key == Qt::Key_Escape) {
            emit Cancelled();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        emit FocusGained();
        break;
    case QEvent::FocusOut:
        if (Leaves(static_cast<QFocusEvent*>(event)->reason()))
            emit Left();
        break;
    default:
        break;
    }
    return false;
}

bool InPlaceEditorKeys::Leaves(Qt::FocusReason reason) const
{
    // Losing focus to another window or to a popup keeps the edit going.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    // An option list's own drop-down holds the focus while it is open.
    if (const auto* box = qobject_cast<const QComboBox*>(&m_editor); box && box->view()->isVisible())
        return false;
    return true;
}
