#pragma once
// The keys and the focus of an editor laid over one cell of a list or a grid
// (the address editor of the configuration grid; the number, digit-pair and
// option editors of the parameter list). Every such editor behaves alike:
// Enter accepts what was typed, Escape gives it up, and the focus moving on
// to another control of the same window ends the edit. Another window taking
// the focus for a while (a message box, a menu, the editor's own context menu
// or drop-down list) is no end of the edit: it goes on when the focus comes
// back. What accepting, giving up and ending mean is the page's business; it
// hears of each through the signals.
#include <QObject>

class QWidget;

class InPlaceEditorKeys : public QObject
{
    Q_OBJECT
public:
    // Whether Enter accepts the edit or is left to the editor: an option
    // list takes its value when an item is chosen, not on Enter.
    enum class EnterKey { Accepts, LeftToEditor };

    // Watches the editor from now on; the editor owns the watcher.
    explicit InPlaceEditorKeys(QWidget& editor, EnterKey enter = EnterKey::Accepts);

signals:
    void Accepted();
    void Cancelled();
    void FocusGained();
    // The focus moved on to another control of the window.
    void Left();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Leaves(Qt::FocusReason reason) const;

    QWidget& m_editor;
    EnterKey m_enter;
};
