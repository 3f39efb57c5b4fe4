#include "ui/common/select_on_focus.h"

#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QTimer>

namespace {
class SelectOnFocusFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            auto* edit = static_cast<QLineEdit*>(watched);
            edit->selectAll();
            // A mouse press that gave the focus would place the cursor after
            // this; select again once it is handled.
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
        }
        return false;
    }
};
} // namespace

void SelectTextOnFocus(QLineEdit& edit)
{
    edit.installEventFilter(new SelectOnFocusFilter(&edit));
}
