#pragma once
// What holds the window while a long job runs: the engineer's clicks, keys,
// wheel turns, shortcuts, context menus and drops addressed to it go
// nowhere, but for its progress panel (the Cancel) and the Esc that stops
// the job. The window's widgets keep their state meanwhile: disabling them
// would paint the whole window greyed as the job starts and again as it
// ends, which costs more than the line on a fast one. Other windows (the
// progress window, the dialogs a job opens) are not held.
class QEvent;
class QObject;
class QWidget;

class InputHold
{
public:
    InputHold() = default;
    // The window held, the part of it that still takes input, and the
    // window's shortcut that still works.
    InputHold(const QWidget& window, const QWidget& free, const QObject& freeShortcut)
        : m_window(&window)
        , m_free(&free)
        , m_freeShortcut(&freeShortcut)
    {
    }

    // True for an event the held window must not take: input to one of its
    // widgets, or a shortcut of one of them.
    bool Swallows(const QObject* receiver, const QEvent& event) const;

private:
    bool Held(const QObject* receiver) const;

    const QWidget* m_window = nullptr;
    const QWidget* m_free = nullptr;
    const QObject* m_freeShortcut = nullptr;
};
