#include "app/input_hold.h"

#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace {
bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return true;
    default: return false;
    }
}

// The widget an object takes input for: itself, or for a shortcut or a menu
// item the widget it belongs to; a menu belongs to the widget it drops from.
const QWidget* OwningWidget(const QObject* object)
{
    while (object && !object->isWidgetType())
        object = object->parent();
    auto* widget = static_cast<const QWidget*>(object);
    while (qobject_cast<const QMenu*>(widget) && widget->parentWidget())
        widget = widget->parentWidget();
    return widget;
}
} // namespace

bool InputHold::Swallows(const QObject* receiver, const QEvent& event) const
{
    // Input reaches the system's window first and then the widget it is
    // for: only the widget is judged, so the free part gets its input.
    if (!m_window || !IsInput(event.type()) || !receiver || receiver->isWindowType())
        return false;
    return Held(receiver);
}

bool InputHold::Held(const QObject* receiver) const
{
    if (receiver == m_freeShortcut)
        return false;
    const QWidget* widget = OwningWidget(receiver);
    if (!widget || widget->window() != m_window)
        return false;
    return widget != m_free && !m_free->isAncestorOf(widget);
}
